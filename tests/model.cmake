target_sources (zelmo_engine_tests PRIVATE
    ModelTests.cpp
    ValueLabelTests.cpp
    VeltroTests.cpp
    SettingsTests.cpp
    MidiSeamTests.cpp)

# The real editor's window: found through X11 tools on Linux, the Windows API on Windows.
if (WIN32)
    target_sources (zelmo_ui_tests PRIVATE AppTestsWindows.cpp)
else()
    target_sources (zelmo_ui_tests PRIVATE AppTests.cpp)
endif()
