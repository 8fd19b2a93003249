# Every JUCE module source is compiled once, into zelmo_juce; the module targets'
# definitions and include folders are passed on to whoever links it.
add_library (zelmo_juce STATIC)

target_link_libraries (zelmo_juce
    PRIVATE
        juce::juce_core
        juce::juce_events
        juce::juce_data_structures
        juce::juce_graphics
        juce::juce_gui_basics
        juce::juce_audio_basics
        juce::juce_audio_devices
        juce::juce_cryptography
    PUBLIC
        juce::pkgconfig_JUCE_IMG_LINUX_DEPS
        juce::pkgconfig_JUCE_CURL_LINUX_DEPS)

target_compile_definitions (zelmo_juce
    PUBLIC
        JUCE_MODAL_LOOPS_PERMITTED=1
        JUCE_USE_CURL=1
        JUCE_WEB_BROWSER=0
        JUCE_DISPLAY_SPLASH_SCREEN=0
        JUCE_USE_DARK_SPLASH_SCREEN=0
        JUCE_REPORT_APP_USAGE=0
        JUCE_STANDALONE_APPLICATION=1
        JUCE_GLOBAL_MODULE_SETTINGS_INCLUDED=1
        JUCE_STRICT_REFCOUNTEDPOINTER=1
        JUCE_SILENCE_XCODE_15_LINKER_WARNING=1
        JUCE_DISABLE_JUCE_VERSION_PRINTING=1
        $<$<CONFIG:Debug>:DEBUG=1 _DEBUG=1>
        $<$<NOT:$<CONFIG:Debug>>:NDEBUG=1>)

target_compile_definitions (zelmo_juce INTERFACE $<TARGET_PROPERTY:zelmo_juce,COMPILE_DEFINITIONS>)
target_include_directories (zelmo_juce INTERFACE $<TARGET_PROPERTY:zelmo_juce,INCLUDE_DIRECTORIES>)
set_target_properties (zelmo_juce PROPERTIES POSITION_INDEPENDENT_CODE ON)
