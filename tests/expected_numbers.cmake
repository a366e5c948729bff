# Numbers that the tests' own headers write once, read for what CMake makes
# or checks of them: SURVEY_EXPECTED_TABLE_SIZE and
# SURVEY_EXPECTED_QUIET_TIME_MS (expected_texts.h), and
# SURVEY_ANSWERS_PER_GROUP (answers.h: how many answers one group takes). A
# change of either header configures the build again, so that no build
# folder keeps an old number.
function(survey_number_from_header header name result)
    set(path ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/${header})
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${path})
    file(STRINGS ${path} line REGEX "${name} = [0-9]+;")
    string(REGEX REPLACE ".*${name} = ([0-9]+).*" "\\1" number "${line}")
    if(NOT number MATCHES "^[0-9]+$")
        message(FATAL_ERROR "no ${name} in tests/${header}")
    endif()
    set(${result} ${number} PARENT_SCOPE)
endfunction()

survey_number_from_header(expected_texts.h TABLE_SIZE SURVEY_EXPECTED_TABLE_SIZE)
survey_number_from_header(answers.h PER_GROUP SURVEY_ANSWERS_PER_GROUP)
survey_number_from_header(expected_texts.h QUIET_TIME_MS SURVEY_EXPECTED_QUIET_TIME_MS)
