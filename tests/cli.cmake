# The zelmo tool: its tests spawn the built binary, and reach the parser in-process.
target_sources (zelmo_engine_tests PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/CliTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/CliOptionsTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/support/$<IF:$<PLATFORM_ID:Windows>,CliProcessWindows.cpp,CliProcessPosix.cpp>)
target_link_libraries (zelmo_engine_tests PRIVATE zelmo_cli)
target_compile_definitions (zelmo_engine_tests PRIVATE ZELMO_CLI_PATH="${ZELMO_HOST_DRIVE}$<TARGET_FILE:zelmo>")
add_dependencies (zelmo_engine_tests zelmo)

# The command line links the engine alone: not one symbol of JUCE's graphics or widgets.
add_test (NAME CliLinksNoGuiCode
    COMMAND sh -c "! '${CMAKE_NM}' -C '$<TARGET_FILE:zelmo>' | grep -E 'juce::(Component|Graphics|Desktop|LookAndFeel|Image)::'")

# Every list the tool prints or packages comes from its tables; the packaged files are made on
# Linux only.
target_sources (zelmo_engine_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/TableListTests.cpp)
if (CMAKE_SYSTEM_NAME STREQUAL "Linux")
    target_compile_definitions (zelmo_engine_tests PRIVATE ZELMO_PACKAGING=1 ZELMO_PACKAGING_DIR="${PROJECT_BINARY_DIR}/packaging")
    add_dependencies (zelmo_engine_tests zelmo_dist_files)
else()
    target_compile_definitions (zelmo_engine_tests PRIVATE ZELMO_PACKAGING=0)
endif()
