# Windows only: the icon in every .exe (Explorer, the taskbar, JUCE's windows and the
# installer's shortcuts take it from there), and the GUI subsystem for windowed programs.
enable_language (RC)
set (ZELMO_WINDOWS_ICON_RC "${CMAKE_BINARY_DIR}/zelmo-icon.rc")
file (WRITE "${ZELMO_WINDOWS_ICON_RC}" "1 ICON \"${PROJECT_SOURCE_DIR}/windows/zelmo.ico\"\n")

function (zelmo_windows_executable target)
    cmake_parse_arguments (arg "GUI" "" "" ${ARGN})
    target_sources (${target} PRIVATE "${ZELMO_WINDOWS_ICON_RC}")
    if (arg_GUI)
        set_target_properties (${target} PROPERTIES WIN32_EXECUTABLE TRUE)
    endif()
endfunction()
