# The table size as the tests expect it, read from their own header, where it
# is written once: SURVEY_EXPECTED_TABLE_SIZE. A change of the header
# configures the build again, so that no build folder keeps the old size.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/expected_texts.h)
file(STRINGS ${CMAKE_CURRENT_LIST_DIR}/expected_texts.h table_size_line REGEX "TABLE_SIZE = [0-9]+;")
string(REGEX REPLACE ".*TABLE_SIZE = ([0-9]+).*" "\\1" SURVEY_EXPECTED_TABLE_SIZE "${table_size_line}")
if(NOT SURVEY_EXPECTED_TABLE_SIZE MATCHES "^[0-9]+$")
    message(FATAL_ERROR "no TABLE_SIZE in tests/expected_texts.h")
endif()
