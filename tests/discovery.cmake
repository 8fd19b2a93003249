# How the tests become CTest entries. Veltro lives once per process, so a test that makes it
# needs a process of its own (so does a suite that fills the label tables once per process);
# the suites below do neither and run one process per suite, which
# saves a process start per test. A suite not named here gets a process per test.
set (ZELMO_SUITES_SHARING_A_PROCESS
    ConfigTemplates ControlKinds MessageTypes ModeNames ModelTest
    MidiSeam MidiSeamVirtual SimulatedController UpgradeModeMessage
    Catalogue FirmwareIndex SafeHttp FirmwareAcquisition
    FlashingFrames FlashingLink FlashingReplies FlashingRun
    BootloaderEndToEnd BootloaderFaults SimulatedBootloaderFrames BootloaderController
    CliPortNames CliTest XmlReader MappingSession MessageMatcher SentConfigurations FootSwitches CliMonitor)

set (ZELMO_SEPARATE_TESTS_FILTER "-")

foreach (suite IN LISTS ZELMO_SUITES_SHARING_A_PROCESS)
    add_test (NAME ${suite} COMMAND zelmo_engine_tests "--gtest_filter=${suite}.*:*/${suite}.*")
    # A renamed suite would otherwise match nothing here and pass.
    set_tests_properties (${suite} PROPERTIES FAIL_REGULAR_EXPRESSION "\\[==========\\] 0 tests from 0 test suites ran")
    string (APPEND ZELMO_SEPARATE_TESTS_FILTER "${suite}.*:*/${suite}.*:")
endforeach()

gtest_discover_tests (zelmo_engine_tests DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
    TEST_FILTER "${ZELMO_SEPARATE_TESTS_FILTER}" TEST_LIST zelmoEngineTests)

# Suites named App* start the real editor, a single-instance program, so they run one at a time.
gtest_discover_tests (zelmo_ui_tests DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
    TEST_FILTER "-App*" TEST_LIST zelmoUiTests)
gtest_discover_tests (zelmo_ui_tests DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
    TEST_FILTER "App*" TEST_LIST zelmoAppTests PROPERTIES RUN_SERIAL TRUE)
