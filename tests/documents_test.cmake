# The table size and the key wait's quiet time as the documents state them
# must be those the tests expect: each phrase below, with @N@ standing for
# the table size, @BUDGET@ for the bench's budget of a run that fills it and
# @QUIET@ for the quiet time in milliseconds, must stand in its document,
# line breaks counting as blanks.
#
#   cmake -DSOURCE=folder -DTABLE_SIZE=n -DQUIET_TIME_MS=ms -P documents_test.cmake
cmake_minimum_required(VERSION 3.25)

# The bench's budget: 130,000 instructions and 1,000 for each place.
math(EXPR budget "130000 + 1000 * ${TABLE_SIZE}")
# Written as the documents write numbers: thousands set apart by commas.
set(digits ${budget})
set(budget "")
while(digits MATCHES "^([0-9]+)([0-9][0-9][0-9])$")
    set(budget ",${CMAKE_MATCH_2}${budget}")
    set(digits ${CMAKE_MATCH_1})
endwhile()
set(budget "${digits}${budget}")

set(phrases
    "README.md|one record per person (at most @N@)"
    "README.md|Once all @N@ places are taken"
    "doc/survey.1.in|at most @N@ in all"
    "doc/survey.1.in|once all @N@ places are taken"
    "doc/windows-readme.txt|record per person (at most @N@)"
    "CMakeLists.txt|record per person, at most @N@, then"
    "doc/development.md|group of @N@, then @N@ groups of one"
    "doc/development.md|@BUDGET@ for @N@ persons"
    "doc/terminal.md|quiet for @QUIET@ ms (the quiet time")

set(failures "")
foreach(entry IN LISTS phrases)
    string(REPLACE "|" ";" entry "${entry}")
    list(GET entry 0 document)
    list(GET entry 1 phrase)
    string(REPLACE "@N@" "${TABLE_SIZE}" phrase "${phrase}")
    string(REPLACE "@BUDGET@" "${budget}" phrase "${phrase}")
    string(REPLACE "@QUIET@" "${QUIET_TIME_MS}" phrase "${phrase}")
    file(READ ${SOURCE}/${document} text)
    string(REGEX REPLACE "[ \t\r\n]+" " " text "${text}")
    string(FIND "${text}" "${phrase}" found)
    if(found LESS 0)
        string(APPEND failures "${document} does not say: ${phrase}\n")
    endif()
endforeach()
if(failures)
    message(NOTICE "${failures}")
    message(FATAL_ERROR "documents that do not state the table size of ${TABLE_SIZE} "
        "or the quiet time of ${QUIET_TIME_MS} ms")
endif()
