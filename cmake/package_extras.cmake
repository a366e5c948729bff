# Run by cpack when it stages the package's files, and by no install: what
# only the Debian package holds, its lintian overrides (doc/lintian-overrides
# says why each is there).
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
file(INSTALL ${CPACK_SURVEY_SOURCE_DIR}/doc/lintian-overrides
    DESTINATION ${CPACK_PACKAGING_INSTALL_PREFIX}/share/lintian/overrides
    RENAME survey
    FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
