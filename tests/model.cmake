target_sources (zelmo_tests PRIVATE
    ModelTests.cpp
    ValueLabelTests.cpp
    VeltroTests.cpp
    SettingsTests.cpp
    MidiSeamTests.cpp
    AppTests.cpp)
