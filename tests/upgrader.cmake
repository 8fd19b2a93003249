# catalogue, firmware index, firmware acquisition, and the test firmware server
# (tests/fixtures/firmware_server.py, started by support/TestFirmwareServer)

# The system interpreter: a version manager's shim can take seconds to start.
find_program (ZELMO_PYTHON3 NAMES python3 PATHS /usr/bin /usr/local/bin NO_DEFAULT_PATH)
find_program (ZELMO_PYTHON3 NAMES python3 REQUIRED)

target_sources (zelmo_tests PRIVATE
    support/TestFirmwareServer.cpp
    CatalogueTests.cpp
    FirmwareIndexTests.cpp
    FirmwareAcquisitionTests.cpp)

target_compile_definitions (zelmo_tests PRIVATE ZELMO_PYTHON3="${ZELMO_PYTHON3}")
