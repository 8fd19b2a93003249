# The editor's start: --version, no display, signals, the per-user single instance, the demo beside it;
# the whole job by keyboard in the demo, on displays of the tests' own.
# Linux only: an X display, POSIX signals and the Unix-socket hand-over; on Windows the framework
# hands a second start over itself (AppTestsWindows.cpp).
if (NOT WIN32)
    target_sources (zelmo_ui_tests PRIVATE
        KeyboardWalkthroughTests.cpp
        LaunchTests.cpp
        ScreenFitTests.cpp)
endif()
target_compile_definitions (zelmo_ui_tests PRIVATE
    ZELMO_DEMO_PATH="${ZELMO_HOST_DRIVE}$<TARGET_FILE:zelmo-demo>"
    ZELMO_DESKTOP_FILE="${PROJECT_SOURCE_DIR}/packaging/linux/example.orvex_audio.vlarno_zelmo.desktop")
add_dependencies (zelmo_ui_tests zelmo-demo)

# What --version must print.
foreach (tests IN ITEMS zelmo_engine_tests zelmo_ui_tests)
    target_compile_definitions (${tests} PRIVATE ZELMO_PROJECT_VERSION="${PROJECT_VERSION}")
endforeach()
