# Fills a packaged file from the program's own tables, so that no list is kept by hand: the
# bash completion's commands, options, modes and faults, and the manual page's mode list.
# Run at build time, once zelmo is built:
#   cmake -DZELMO=<zelmo> -DIN=<template> -DOUT=<file> [-DPROJECT_VERSION=... -DZELMO_RELEASE_DATE=...] -P FromTables.cmake
cmake_minimum_required (VERSION 3.22)

function (zelmo_list what out)
    execute_process (COMMAND "${ZELMO}" --list ${what}
                     OUTPUT_VARIABLE text RESULT_VARIABLE failed OUTPUT_STRIP_TRAILING_WHITESPACE)
    if (failed)
        message (FATAL_ERROR "${ZELMO} --list ${what} failed")
    endif()
    string (REPLACE "\n" ";" lines "${text}")
    set (${out} "${lines}" PARENT_SCOPE)
endfunction()

zelmo_list (modes modes)
zelmo_list (faults faults)
zelmo_list (commands commands)
zelmo_list (options options)

list (JOIN modes " " ZELMO_MODES)
list (JOIN modes "\ \",\ \"\ " ZELMO_MAN_MODES)
set (ZELMO_MAN_MODES ".BR ${ZELMO_MAN_MODES}")

list (TRANSFORM faults REPLACE "=.*" "=")
list (JOIN faults " " ZELMO_FAULTS)

set (ZELMO_VALUE_OPTIONS)
foreach (entry IN LISTS options)
    if (entry MATCHES "^--([^\t]+)\t")
        list (APPEND ZELMO_VALUE_OPTIONS ${CMAKE_MATCH_1})
    endif()
endforeach()
list (JOIN ZELMO_VALUE_OPTIONS "|" ZELMO_VALUE_OPTIONS)

# Command words, the second words under a first ("firmware list"), each command's options.
set (first_words)
set (ZELMO_COMMAND_OPTIONS)
foreach (entry IN LISTS commands)
    string (REGEX MATCH "^[^\t]*" name "${entry}")
    string (REGEX MATCH "\t.*" allowed "${entry}")
    string (STRIP "${allowed}" allowed)
    string (REGEX MATCH "^[^ ]*" first "${name}")
    if (NOT first IN_LIST first_words)
        list (APPEND first_words ${first})
        set (second_${first})
    endif()
    if (name STREQUAL first)
        string (APPEND ZELMO_COMMAND_OPTIONS "        ${name}) options=\"${allowed}\" ;;\n")
    else()
        string (REGEX REPLACE "^[^ ]* " "" second "${name}")
        list (APPEND second_${first} ${second})
        string (APPEND ZELMO_COMMAND_OPTIONS "        \"${name}\") options=\"${allowed}\" ;;\n")
    endif()
endforeach()
list (JOIN first_words " " ZELMO_COMMANDS)
string (REGEX REPLACE "\n$" "" ZELMO_COMMAND_OPTIONS "${ZELMO_COMMAND_OPTIONS}")

set (ZELMO_SECOND_WORDS)
foreach (first IN LISTS first_words)
    if (second_${first})
        list (JOIN second_${first} " " words)
        string (APPEND ZELMO_SECOND_WORDS "        ${first}) COMPREPLY=($(compgen -W \"${words}\" -- \"$cur\")) ;;\n")
    endif()
endforeach()
string (REGEX REPLACE "\n$" "" ZELMO_SECOND_WORDS "${ZELMO_SECOND_WORDS}")

configure_file ("${IN}" "${OUT}" @ONLY)
