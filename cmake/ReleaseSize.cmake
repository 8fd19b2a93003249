# Linux optimised builds are optimised for size, and across object files at link time: the
# command line reaches mostly JUCE's string, tree and file code, whose speed no figure hangs
# on, and each start maps and relocates all of it (-O3 and no LTO: zelmo 822 KB stripped, this:
# under 500 KB). The link's LTO jobs stay few on a shared machine. Windows builds keep -O3.
if (CMAKE_SYSTEM_NAME STREQUAL "Linux" AND NOT ZELMO_SANITIZE AND NOT ZELMO_FUZZ)
    add_compile_options ($<$<CONFIG:Release>:-Os>)
    set (CMAKE_INTERPROCEDURAL_OPTIMIZATION_RELEASE ON)
    add_link_options ($<$<CONFIG:Release>:-flto=2>)
endif()
