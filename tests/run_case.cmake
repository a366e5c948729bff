# Runs the program with a case's answers as its standard input and compares
# its standard output and standard error, byte for byte, with the case's.
#
#   cmake -DPROGRAM=path -DCASE=cases/name [-DLAUNCHER=command] [-DLINE_END=CRLF]
#         [-DVERSION=x.y.z] [-DPLATFORM=windows|posix] -P run_case.cmake
#
# CASE.in holds the answers, CASE.out the whole standard output, CASE.err the
# whole standard error (no such file: nothing may be written there), with
# @VERSION@ standing for the program's version; a line that begins with
# "[windows]" or "[posix]" is expected only on that PLATFORM (posix where
# none is given). CASE.args, where it exists,
# holds the program's arguments, one a line (any byte but a line end and a
# semicolon), and CASE.status the exit status
# expected (0 where there is no such file). Where
# CASE.merged exists, the program runs a second time with both streams into
# one file, which must then hold exactly that: each message stands whole
# between the prompts. LAUNCHER
# runs the program: without a terminal on POSIX, under an emulator when cross
# built. With LINE_END=CRLF the expected texts end their lines as Windows
# text streams do.
cmake_minimum_required(VERSION 3.25)

get_filename_component(case_name ${CASE} NAME)
string(RANDOM LENGTH 12 run_id)
set(scratch ${CMAKE_CURRENT_BINARY_DIR}/${case_name}-${run_id})

# Read whole, so that control characters in an argument stay as they are.
set(arguments "")
if(EXISTS ${CASE}.args)
    file(READ ${CASE}.args arguments)
    string(REGEX REPLACE "\n$" "" arguments "${arguments}")
    string(REPLACE "\n" ";" arguments "${arguments}")
endif()
set(expected_status 0)
if(EXISTS ${CASE}.status)
    file(STRINGS ${CASE}.status expected_status)
endif()

execute_process(
    COMMAND ${LAUNCHER} ${PROGRAM} ${arguments}
    INPUT_FILE ${CASE}.in
    OUTPUT_FILE ${scratch}.out
    ERROR_FILE ${scratch}.err
    RESULT_VARIABLE status
    TIMEOUT 20)
if(EXISTS ${CASE}.merged)
    execute_process(
        COMMAND ${LAUNCHER} ${PROGRAM} ${arguments}
        INPUT_FILE ${CASE}.in
        OUTPUT_FILE ${scratch}.merged
        ERROR_FILE ${scratch}.merged
        TIMEOUT 20)
endif()

# The expected text with the platform's line ends, as a file: CMake reads
# files as text (it drops CR), so only a comparison of files sees every byte.
function(write_expected stream path)
    set(text "")
    if(EXISTS ${CASE}.${stream})
        file(READ ${CASE}.${stream} text)
    endif()
    string(REPLACE "@VERSION@" "${VERSION}" text "${text}")
    set(other_platform windows)
    if(PLATFORM STREQUAL "windows")
        set(other_platform posix)
    endif()
    string(REGEX REPLACE "\\[${other_platform}\\][^\n]*\n" "" text "${text}")
    string(REGEX REPLACE "\\[(windows|posix)\\] ?" "" text "${text}")
    if(LINE_END STREQUAL "CRLF")
        string(REPLACE "\n" "\r\n" text "${text}")
    endif()
    file(WRITE ${path} "${text}")
endfunction()

# A file's bytes for a failure report, line ends and other invisible bytes shown.
function(visible path result)
    file(READ ${path} bytes HEX)
    string(LENGTH "${bytes}" length)
    set(text "")
    set(at 0)
    while(at LESS length)
        string(SUBSTRING "${bytes}" ${at} 2 byte)
        math(EXPR code "0x${byte}")
        if(byte STREQUAL "0a")
            string(APPEND text "\\n\n")
        elseif(code LESS 32 OR code GREATER 126)
            string(APPEND text "\\x${byte}")
        else()
            string(ASCII ${code} character)
            string(APPEND text "${character}")
        endif()
        math(EXPR at "${at} + 2")
    endwhile()
    set(${result} "${text}" PARENT_SCOPE)
endfunction()

set(failures "")
if(NOT status STREQUAL expected_status)
    string(APPEND failures "exit status: ${status}, expected ${expected_status}\n")
endif()
set(streams out err)
if(EXISTS ${CASE}.merged)
    list(APPEND streams merged)
endif()
foreach(stream IN LISTS streams)
    write_expected(${stream} ${scratch}.expected.${stream})
    execute_process(
        COMMAND ${CMAKE_COMMAND} -E compare_files ${scratch}.${stream} ${scratch}.expected.${stream}
        RESULT_VARIABLE differs)
    if(differs)
        visible(${scratch}.expected.${stream} expected)
        visible(${scratch}.${stream} actual)
        string(APPEND failures "standard ${stream} differs:\n--- expected\n${expected}\n--- actual\n${actual}\n")
    endif()
endforeach()
foreach(stream IN LISTS streams)
    file(REMOVE ${scratch}.${stream} ${scratch}.expected.${stream})
endforeach()

if(failures)
    message(FATAL_ERROR "${CASE}:\n${failures}")
endif()
