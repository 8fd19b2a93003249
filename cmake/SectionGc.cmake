# Optimised builds keep only what a program reaches: every function and object gets a section
# of its own and the linker drops those nothing refers to. The command line, which reaches
# little of JUCE, shrinks most; the editor reaches most of JUCE's GUI and loses less.
if (NOT MSVC AND NOT ZELMO_FUZZ)
    add_compile_options ($<$<NOT:$<CONFIG:Debug>>:-ffunction-sections>
                         $<$<NOT:$<CONFIG:Debug>>:-fdata-sections>)
    add_link_options ($<$<NOT:$<CONFIG:Debug>>:LINKER:--gc-sections>)
endif()
