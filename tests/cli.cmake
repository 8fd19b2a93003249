# The zelmo tool: its tests spawn the built binary, and reach the parser in-process.
target_sources (zelmo_tests PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/CliTests.cpp)
target_link_libraries (zelmo_tests PRIVATE zelmo_cli)
target_compile_definitions (zelmo_tests PRIVATE ZELMO_CLI_PATH="$<TARGET_FILE:zelmo>")
add_dependencies (zelmo_tests zelmo)
