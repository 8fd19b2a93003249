# JUCE's module sources compiled once, in two libraries: zelmo_juce_engine (no GUI: what the
# engine, the command line, the benches and the fuzzers link) and zelmo_juce_ui (graphics and
# widgets, on top). Each passes on the definitions and include folders its modules need.
add_library (zelmo_juce_engine STATIC)

target_link_libraries (zelmo_juce_engine
    PRIVATE
        juce::juce_core
        juce::juce_events
        juce::juce_data_structures
        juce::juce_audio_basics
        juce::juce_audio_devices
        juce::juce_cryptography)

target_compile_definitions (zelmo_juce_engine
    PUBLIC
        JUCE_MODAL_LOOPS_PERMITTED=1
        JUCE_USE_CURL=1
        JUCE_LOAD_CURL_SYMBOLS_LAZILY=1    # libcurl and its TLS stack only once the network is used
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

target_compile_definitions (zelmo_juce_engine INTERFACE $<TARGET_PROPERTY:zelmo_juce_engine,COMPILE_DEFINITIONS>)
# As system headers: the warnings GCC finds in JUCE's own code (in its headers, or where its
# templates are inlined into ours) are not ours to mend, and would bury our own.
target_include_directories (zelmo_juce_engine SYSTEM INTERFACE $<TARGET_PROPERTY:zelmo_juce_engine,INCLUDE_DIRECTORIES>)
set_target_properties (zelmo_juce_engine PROPERTIES POSITION_INDEPENDENT_CODE ON)
target_compile_options (zelmo_juce_engine PRIVATE -w)   # JUCE's module sources: third-party code
if (ZELMO_FUZZ)
    # Edges only in JUCE's code: the comparison tracing there cost the fuzzers a third of their
    # time in JUCE's string and tree code; ours keeps it.
    target_compile_options (zelmo_juce_engine PRIVATE -fno-sanitize-coverage=trace-cmp)
endif()

# Linking juce_gui_basics would compile its dependencies (juce_core, …) a second time, so the
# UI library takes only the two modules' own sources and definitions.
add_library (zelmo_juce_ui STATIC)

foreach (module IN ITEMS juce_graphics juce_gui_basics)
    get_target_property (module_sources ${module} INTERFACE_SOURCES)
    target_sources (zelmo_juce_ui PRIVATE ${module_sources})
    target_compile_definitions (zelmo_juce_ui PUBLIC JUCE_MODULE_AVAILABLE_${module}=1)
    target_compile_options (zelmo_juce_ui PRIVATE $<TARGET_PROPERTY:${module},INTERFACE_COMPILE_OPTIONS>)
endforeach()

target_link_libraries (zelmo_juce_ui PUBLIC zelmo_juce_engine)
set_target_properties (zelmo_juce_ui PROPERTIES POSITION_INDEPENDENT_CODE ON)
target_compile_options (zelmo_juce_ui PRIVATE -w)

# Debian's JUCE uses the system's zlib, libpng and libjpeg instead of its bundled copies; on
# Windows they are MinGW builds (static), and the UI modules' own Windows library is added here.
if (WIN32)
    set (ZLIB_USE_STATIC_LIBS ON)
    find_package (ZLIB REQUIRED)
    find_package (PNG REQUIRED)
    find_package (JPEG REQUIRED)
    target_link_libraries (zelmo_juce_engine PUBLIC ZLIB::ZLIB)
    target_link_libraries (zelmo_juce_ui PUBLIC PNG::PNG JPEG::JPEG dxgi)
else()
    # curl's headers only: the library is opened when a request first needs it.
    target_include_directories (zelmo_juce_engine SYSTEM PRIVATE
        $<TARGET_PROPERTY:juce::pkgconfig_JUCE_CURL_LINUX_DEPS,INTERFACE_INCLUDE_DIRECTORIES>)
    # ALSA's headers only, likewise: AlsaLibrary.cpp opens libasound when MIDI is first used, so
    # a command that needs no port starts without it. It sits in this library, beside the JUCE
    # code that calls it, so that the linker finds it whatever the order of the libraries.
    set_property (TARGET pkgconfig_juce_audio_devices_LINUX_DEPS PROPERTY INTERFACE_LINK_LIBRARIES "")
    target_sources (zelmo_juce_engine PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src/engine/midi/AlsaLibrary.cpp)
    target_link_libraries (zelmo_juce_engine PUBLIC ${CMAKE_DL_LIBS})
    target_link_libraries (zelmo_juce_ui PUBLIC juce::pkgconfig_JUCE_IMG_LINUX_DEPS juce::pkgconfig_juce_graphics_LINUX_DEPS)
endif()
