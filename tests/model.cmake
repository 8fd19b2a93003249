target_sources (zelmo_engine_tests PRIVATE
    ModelTests.cpp
    ValueLabelTests.cpp
    VeltroTests.cpp
    SettingsTests.cpp
    MidiSeamTests.cpp)

target_sources (zelmo_ui_tests PRIVATE
    AppTests.cpp)
