# Runs the program with a case's answers as its standard input and compares
# its standard output and standard error, byte for byte, with the case's.
#
#   cmake -DPROGRAM=path -DCASE=cases/name [-DINPUT=file] [-DOUTPUT=file]
#         [-DLAUNCHER=command] [-DLINE_END=CRLF] [-DVERSION=x.y.z]
#         [-DTABLE_SIZE=n] [-DPLATFORM=windows|posix] -P run_case.cmake
#
# INPUT (else CASE.in) holds the answers, OUTPUT (else CASE.out) the whole
# standard output, CASE.err the whole standard error (no such file: nothing
# may be written there). In all of them @VERSION@ stands for the program's
# version and @TABLE_SIZE@ for the size of its table, which may be part of a
# whole-number expression such as @TABLE_SIZE * 2 / 5@; a line that begins
# with "[windows]" or "[posix]" is expected only on that PLATFORM (posix
# where none is given). CASE.args, where it
# exists, holds the program's arguments, one a line (any byte but a line end
# and a semicolon), and CASE.status the exit status expected (0 where there
# is no such file). Where CASE.merged exists, the program runs a second time
# with both streams into one file, which must then hold exactly that: each
# message stands whole between the prompts. LAUNCHER runs the program:
# without a terminal on POSIX, under an emulator when cross built. With
# LINE_END=CRLF the expected texts end their lines as Windows text streams
# do. A difference is shown as a diff of the two texts with every blank,
# line end and other invisible byte written out.
cmake_minimum_required(VERSION 3.25)

get_filename_component(case_name ${CASE} NAME)
string(RANDOM LENGTH 12 run_id)
set(scratch ${CMAKE_CURRENT_BINARY_DIR}/${case_name}-${run_id})
if(NOT DEFINED INPUT)
    set(INPUT ${CASE}.in)
endif()
if(NOT DEFINED OUTPUT)
    set(OUTPUT ${CASE}.out)
endif()

# The program reads the locale's variables (its messages' reasons are in the
# operator's language): it runs in the "C" locale, whatever the caller's.
set(ENV{LC_ALL} C)
foreach(variable IN ITEMS LANG LANGUAGE LOCPATH)
    unset(ENV{${variable}})
endforeach()

# A case's text with @VERSION@ and every @TABLE_SIZE ...@ worked out.
function(expand text result)
    string(REPLACE "@VERSION@" "${VERSION}" text "${text}")
    string(REGEX MATCHALL "@TABLE_SIZE[^@]*@" expressions "${text}")
    list(REMOVE_DUPLICATES expressions)
    foreach(expression IN LISTS expressions)
        string(REGEX REPLACE "^@(.*)@$" "\\1" formula "${expression}")
        string(REPLACE "TABLE_SIZE" "${TABLE_SIZE}" formula "${formula}")
        math(EXPR number "${formula}")
        string(REPLACE "${expression}" "${number}" text "${text}")
    endforeach()
    set(${result} "${text}" PARENT_SCOPE)
endfunction()

# Answers are bytes, which CMake cannot hold in a string where they are not
# text: only answers that name the table size are read and written again.
file(STRINGS ${INPUT} table_size_named REGEX "@TABLE_SIZE")
if(table_size_named)
    file(READ ${INPUT} answers)
    expand("${answers}" answers)
    set(INPUT ${scratch}.in)
    file(WRITE ${INPUT} "${answers}")
endif()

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
    INPUT_FILE ${INPUT}
    OUTPUT_FILE ${scratch}.out
    ERROR_FILE ${scratch}.err
    RESULT_VARIABLE status
    TIMEOUT 20)
if(EXISTS ${CASE}.merged)
    execute_process(
        COMMAND ${LAUNCHER} ${PROGRAM} ${arguments}
        INPUT_FILE ${INPUT}
        OUTPUT_FILE ${scratch}.merged
        ERROR_FILE ${scratch}.merged
        TIMEOUT 20)
endif()

# The expected text with the platform's line ends, as a file: CMake reads
# files as text (it drops CR), so only a comparison of files sees every byte.
function(write_expected source path)
    set(text "")
    if(EXISTS ${source})
        file(READ ${source} text)
    endif()
    expand("${text}" text)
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

# A file's bytes as lines of text for a diff: a blank shown as a middle dot,
# a backslash doubled, a line end as \n ending the line, every other byte
# that is not printable ASCII as \xHH.
function(write_visible path visible_path)
    file(READ ${path} bytes HEX)
    string(LENGTH "${bytes}" length)
    set(text "")
    set(at 0)
    while(at LESS length)
        string(SUBSTRING "${bytes}" ${at} 2 byte)
        math(EXPR code "0x${byte}")
        if(byte STREQUAL "0a")
            string(APPEND text "\\n\n")
        elseif(byte STREQUAL "20")
            string(APPEND text "·")
        elseif(byte STREQUAL "5c")
            string(APPEND text "\\\\")
        elseif(code LESS 32 OR code GREATER 126)
            string(APPEND text "\\x${byte}")
        else()
            string(ASCII ${code} character)
            string(APPEND text "${character}")
        endif()
        math(EXPR at "${at} + 2")
    endwhile()
    file(WRITE ${visible_path} "${text}\n")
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
    set(source ${CASE}.${stream})
    if(stream STREQUAL "out")
        set(source ${OUTPUT})
    endif()
    write_expected(${source} ${scratch}.expected.${stream})
    execute_process(
        COMMAND ${CMAKE_COMMAND} -E compare_files ${scratch}.${stream} ${scratch}.expected.${stream}
        RESULT_VARIABLE differs)
    if(differs)
        write_visible(${scratch}.expected.${stream} ${scratch}.expected.${stream}.shown)
        write_visible(${scratch}.${stream} ${scratch}.${stream}.shown)
        execute_process(
            COMMAND diff -u --label "expected ${stream}" --label "actual ${stream}"
                ${scratch}.expected.${stream}.shown ${scratch}.${stream}.shown
            OUTPUT_VARIABLE difference)
        string(APPEND failures "standard ${stream} differs:\n${difference}")
    endif()
endforeach()
file(GLOB leftovers ${scratch}.*)
file(REMOVE ${leftovers})

# Shown as it is: an error message would be reflowed.
if(failures)
    message(NOTICE "${CASE}:\n${failures}")
    message(FATAL_ERROR "the case failed")
endif()
