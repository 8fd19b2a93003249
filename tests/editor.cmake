# tests of this area: target_sources (zelmo_ui_tests PRIVATE ...)
target_sources (zelmo_ui_tests PRIVATE
    ContrastTests.cpp
    EditorTests.cpp
    EditorCommandTests.cpp
    EditorWindowTests.cpp
    DemoTests.cpp
    ${PROJECT_SOURCE_DIR}/src/app/SimulatedDeviceWindow.cpp)
