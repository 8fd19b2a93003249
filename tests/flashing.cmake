# The flashing engine and the simulated bootloader. Suites start with Flashing or
# Bootloader, so a ThreadSanitizer run picks them with -R '^(Flashing|Bootloader)'.
target_sources (zelmo_engine_tests PRIVATE
    FlashingTests.cpp
    BootloaderTests.cpp
    BootloaderControllerTests.cpp)
