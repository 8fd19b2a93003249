# tests of this area: target_sources (zelmo_ui_tests PRIVATE ...)
target_sources (zelmo_ui_tests PRIVATE
    ContrastTests.cpp
    EditorTests.cpp
    EditorCommandTests.cpp
    DemoTests.cpp
    ${PROJECT_SOURCE_DIR}/src/ui/app/DemoLayout.cpp
    ${PROJECT_SOURCE_DIR}/src/ui/app/DeviceLog.cpp
    ${PROJECT_SOURCE_DIR}/src/ui/app/SimulatedDeviceWindow.cpp)

# Driven through X tools (xdotool, the X server's own screenshot): Linux only. On Windows the
# real window is checked through the Windows API (AppTestsWindows.cpp).
if (NOT WIN32)
    target_sources (zelmo_ui_tests PRIVATE DialogKeysTests.cpp EditorWindowTests.cpp)
endif()
