# The editor's window on the real MIDI path (tests/device/): built with the suite, run only by
# make test-device inside its VM (the Windows build under Wine there), so not registered with CTest.
add_executable (zelmo_device_ui_tests
    ${CMAKE_CURRENT_LIST_DIR}/DeviceWindowTests.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/TestMain.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/support/ScriptedDialogs.cpp)
target_link_libraries (zelmo_device_ui_tests PRIVATE zelmo_ui GTest::gtest $<$<PLATFORM_ID:Linux>:X11>)
target_include_directories (zelmo_device_ui_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/support)
zelmo_set_warnings (zelmo_device_ui_tests)
