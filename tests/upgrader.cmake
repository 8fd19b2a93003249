# catalogue, firmware index, firmware acquisition, and the test firmware server
# (tests/fixtures/firmware_server.py, started by support/TestFirmwareServer)

# The system interpreter: a version manager's shim can take seconds to start.
find_program (ZELMO_PYTHON3 NAMES python3 PATHS /usr/bin /usr/local/bin NO_DEFAULT_PATH)
find_program (ZELMO_PYTHON3 NAMES python3 REQUIRED)

target_sources (zelmo_engine_tests PRIVATE
    CatalogueTests.cpp
    FirmwareIndexTests.cpp
    FirmwareAcquisitionTests.cpp)

foreach (tests IN ITEMS zelmo_engine_tests zelmo_ui_tests)
    target_compile_definitions (${tests} PRIVATE ZELMO_PYTHON3="${ZELMO_PYTHON3}")
endforeach()
