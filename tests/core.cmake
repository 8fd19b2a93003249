# tests of this area: target_sources (zelmo_engine_tests PRIVATE ...)
target_sources (zelmo_engine_tests PRIVATE
    ControllerLinkTests.cpp
    MappingFileTests.cpp
    SimulatedControllerTests.cpp
    UpgradeModeMessageTests.cpp
    XmlReaderTests.cpp)
