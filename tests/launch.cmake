# The editor's start: --version, no display, signals, the per-user single instance, the demo beside it.
target_sources (zelmo_ui_tests PRIVATE
    LaunchTests.cpp)
target_compile_definitions (zelmo_ui_tests PRIVATE
    ZELMO_DEMO_PATH="$<TARGET_FILE:zelmo-demo>"
    ZELMO_DESKTOP_FILE="${PROJECT_SOURCE_DIR}/packaging/linux/example.orvex_audio.vlarno_zelmo.desktop")
add_dependencies (zelmo_ui_tests zelmo-demo)

# What --version must print.
foreach (tests IN ITEMS zelmo_engine_tests zelmo_ui_tests)
    target_compile_definitions (${tests} PRIVATE ZELMO_PROJECT_VERSION="${PROJECT_VERSION}")
endforeach()
