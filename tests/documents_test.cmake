# What the documents must say.
#
# table_size: the table size and the key wait's quiet time as the documents
# state them must be those the tests expect: each phrase below, with @N@
# standing for the table size, @BUDGET@ for the bench's budget of a run that
# fills it and @QUIET@ for the quiet time in milliseconds, must stand in its
# document, line breaks counting as blanks.
#
# readme: the README stays short enough to be read, and its quick start is
# the two commands, with what `make test` does as root said before them.
#
#   cmake -DSOURCE=folder -DCHECK=table_size -DTABLE_SIZE=n -DQUIET_TIME_MS=ms -P documents_test.cmake
#   cmake -DSOURCE=folder -DCHECK=readme -P documents_test.cmake
cmake_minimum_required(VERSION 3.25)

# Notes in `failures` that `document` does not say `phrase`, `text` being
# what it says with every run of blanks and line breaks made one blank.
function(expect_said document text phrase)
    string(FIND "${text}" "${phrase}" found)
    if(found LESS 0)
        set(failures "${failures}${document} does not say: ${phrase}\n" PARENT_SCOPE)
    endif()
endfunction()

# Ends the check with `summary` after what `failures` notes, if anything.
function(fail_on_failures summary)
    if(failures)
        message(NOTICE "${failures}")
        message(FATAL_ERROR "${summary}")
    endif()
endfunction()

if(CHECK STREQUAL "readme")
    set(longest 165)
    file(STRINGS ${SOURCE}/README.md lines)
    list(LENGTH lines count)
    set(failures "")
    if(count GREATER longest)
        string(APPEND failures "README.md has ${count} lines, more than ${longest}\n")
    endif()
    # The first block of shell commands, without its comments and blanks.
    file(READ ${SOURCE}/README.md text)
    string(FIND "${text}" "```sh\n" start)
    if(start LESS 0)
        message(FATAL_ERROR "README.md has no quick start: no ```sh block")
    endif()
    string(SUBSTRING "${text}" 0 ${start} before)
    math(EXPR start "${start} + 6")
    string(SUBSTRING "${text}" ${start} -1 block)
    string(FIND "${block}" "```" end)
    string(SUBSTRING "${block}" 0 ${end} block)
    string(REGEX REPLACE " *#[^\n]*" "" block "${block}")
    string(REGEX REPLACE "[ \n]+" ";" commands "${block}")
    list(FILTER commands EXCLUDE REGEX "^$")
    if(NOT commands STREQUAL "make;run;make;test")
        string(APPEND failures "the quick start is not `make run` then `make test`: ${block}\n")
    endif()
    string(REGEX REPLACE "[ \t\n]+" " " before "${before}")
    expect_said("README.md, before the quick start," "${before}"
        "run as root, it runs `apt-get update` and `apt-get install -y` without asking")
    fail_on_failures("a README that is not the one a newcomer reads")
    return()
endif()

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
    "doc/development.md|costs some 177,000 for @N@ persons"
    "doc/terminal.md|quiet for @QUIET@ ms (the quiet time")

set(failures "")
foreach(entry IN LISTS phrases)
    string(REPLACE "|" ";" entry "${entry}")
    list(GET entry 0 document)
    list(GET entry 1 phrase)
    string(REPLACE "@N@" "${TABLE_SIZE}" phrase "${phrase}")
    string(REPLACE "@QUIET@" "${QUIET_TIME_MS}" phrase "${phrase}")
    string(REPLACE "@BUDGET@" "${budget}" phrase "${phrase}")
    file(READ ${SOURCE}/${document} text)
    string(REGEX REPLACE "[ \t\r\n]+" " " text "${text}")
    expect_said(${document} "${text}" "${phrase}")
endforeach()
fail_on_failures("documents that do not state the table size of ${TABLE_SIZE} or the quiet time of ${QUIET_TIME_MS} ms")
