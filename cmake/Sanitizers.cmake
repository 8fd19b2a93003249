# Sanitizers apply to every target, JUCE included, so reports are complete.
if (ZELMO_SANITIZE)
    add_compile_options (-fsanitize=${ZELMO_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    add_link_options (-fsanitize=${ZELMO_SANITIZE})
endif()
