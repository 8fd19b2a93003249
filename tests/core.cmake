# tests of this area: target_sources (zelmo_engine_tests PRIVATE ...)
target_sources (zelmo_engine_tests PRIVATE
    BackupFileTests.cpp
    ControllerLinkTests.cpp
    SysExFileTests.cpp
    MappingFileTests.cpp
    MappingSessionTests.cpp
    MappingVerifierTests.cpp
    SimulatedControllerTests.cpp
    UpgradeModeMessageTests.cpp
    XmlReaderTests.cpp)
