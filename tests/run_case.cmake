# Runs the program with a case's answers as its standard input and compares
# its standard output and standard error, byte for byte, with the case's.
#
#   cmake -DPROGRAM=path -DCASE=cases/name [-DLAUNCHER=command] [-DLINE_END=CRLF]
#         -P run_case.cmake
#
# CASE.in holds the answers, CASE.out the whole standard output, CASE.err the
# whole standard error (no such file: nothing may be written there). LAUNCHER
# runs the program: without a terminal on POSIX, under an emulator when cross
# built. With LINE_END=CRLF the expected texts end their lines as Windows
# text streams do.
cmake_minimum_required(VERSION 3.25)

execute_process(
    COMMAND ${LAUNCHER} ${PROGRAM}
    INPUT_FILE ${CASE}.in
    OUTPUT_VARIABLE actual_out
    ERROR_VARIABLE actual_err
    RESULT_VARIABLE status
    TIMEOUT 20)

function(read_expected suffix result)
    set(text "")
    if(EXISTS ${CASE}.${suffix})
        file(READ ${CASE}.${suffix} text)
    endif()
    if(LINE_END STREQUAL "CRLF")
        string(REPLACE "\n" "\r\n" text "${text}")
    endif()
    set(${result} "${text}" PARENT_SCOPE)
endfunction()

read_expected(out expected_out)
read_expected(err expected_err)

set(failures "")
if(NOT status STREQUAL "0")
    string(APPEND failures "exit status: ${status}, expected 0\n")
endif()
if(NOT actual_out STREQUAL expected_out)
    string(APPEND failures "standard output differs:\n--- expected\n${expected_out}\n--- actual\n${actual_out}\n")
endif()
if(NOT actual_err STREQUAL expected_err)
    string(APPEND failures "standard error differs:\n--- expected\n${expected_err}\n--- actual\n${actual_err}\n")
endif()
if(failures)
    message(FATAL_ERROR "${CASE}:\n${failures}")
endif()
