# How many answers one group takes, as the tests' answers helper has it:
# SURVEY_ANSWERS_PER_GROUP. What CMake writes or checks for the answers of a
# group is written for this many. A change of the header configures the
# build again, so that no build folder keeps the old count.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/answers.h)
file(STRINGS ${CMAKE_CURRENT_LIST_DIR}/answers.h per_group_line REGEX "PER_GROUP = [0-9]+;")
string(REGEX REPLACE ".*PER_GROUP = ([0-9]+).*" "\\1" SURVEY_ANSWERS_PER_GROUP "${per_group_line}")
if(NOT SURVEY_ANSWERS_PER_GROUP MATCHES "^[0-9]+$")
    message(FATAL_ERROR "no PER_GROUP in tests/answers.h")
endif()
