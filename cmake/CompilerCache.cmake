# ccache makes the JUCE modules a one-off cost across build folders.
find_program (ZELMO_CCACHE ccache)
if (ZELMO_CCACHE)
    set (CMAKE_C_COMPILER_LAUNCHER "${ZELMO_CCACHE}")
    set (CMAKE_CXX_COMPILER_LAUNCHER "${ZELMO_CCACHE}")
endif()
