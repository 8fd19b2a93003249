# tests of this area: target_sources (zelmo_tests PRIVATE ...)
target_sources (zelmo_tests PRIVATE
    ControllerLinkTests.cpp
    MappingFileTests.cpp
    SimulatedControllerTests.cpp
    UpgradeModeMessageTests.cpp)
