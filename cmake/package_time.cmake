# Read by cpack before it builds the package: every file in it is stamped
# with the release's time (cmake/version.cmake), unless SOURCE_DATE_EPOCH
# says otherwise already, so that the same source gives the same package
# from a checkout or from the source archive, whenever it is built.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
    include(${CPACK_SURVEY_SOURCE_DIR}/cmake/version.cmake)
    survey_release_time(${CPACK_SURVEY_SOURCE_DIR} seconds)
    set(ENV{SOURCE_DATE_EPOCH} ${seconds})
endif()
