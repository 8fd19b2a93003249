# How the tests become CTest entries. Each engine suite runs in one process, which saves a
# process start per test; the suites are read from the test sources, so a new one needs nothing
# here. Except the suites of a source that names Veltro: Veltro is the central object the
# program holds once per process (a singleton, as the program's design wants), so each test
# that makes it runs in a process of its own.
get_target_property (zelmo_engine_test_sources zelmo_engine_tests SOURCES)
set (ZELMO_SUITES_SHARING_A_PROCESS)

foreach (source IN LISTS zelmo_engine_test_sources)
    if (NOT source MATCHES "[.]cpp$" OR source MATCHES "[$]<")
        continue()
    endif()
    get_filename_component (source "${source}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
    set_property (DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${source}")
    file (STRINGS "${source}" veltro_lines REGEX "Veltro::")

    if (veltro_lines)
        continue()
    endif()

    file (STRINGS "${source}" test_lines REGEX "^TEST(_F|_P)? \\([A-Za-z0-9_]+,")

    foreach (line IN LISTS test_lines)
        string (REGEX REPLACE "^TEST(_F|_P)? \\(([A-Za-z0-9_]+),.*" "\\2" suite "${line}")
        list (APPEND ZELMO_SUITES_SHARING_A_PROCESS ${suite})
    endforeach()
endforeach()

list (REMOVE_DUPLICATES ZELMO_SUITES_SHARING_A_PROCESS)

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
