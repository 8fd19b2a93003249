# The fault matrix: the real code against every outside fault, each row with the text the
# user sees and the state afterwards. The rows that run MIDI threads are instantiated as
# BootloaderEveryPhase/... and FlashingPortVanishes/..., so `make test-tsan` picks them up.
target_sources (zelmo_engine_tests PRIVATE
    FaultTests.cpp)
