# The fault matrix: the real code against every outside fault, each row with the text the
# user sees and the state afterwards. Suites: BootloaderFaultMatrix (MIDI threads: also run
# under ThreadSanitizer), FaultMatrixPorts/LinkPorts, FaultMatrixServer, FaultMatrixFiles.
target_sources (zelmo_tests PRIVATE
    FaultTests.cpp)
