# Cross builds with Debian's cross compilers (g++-TRIPLET, binutils-TRIPLET),
# for the release's programs for other processors:
#
#   cmake -S . -B FOLDER --toolchain cmake/debian-cross.cmake -DSURVEY_CROSS_TRIPLET=TRIPLET
#
# TRIPLET is Debian's name of the processor's GNU system: aarch64-linux-gnu,
# arm-linux-gnueabihf (32-bit ARM, hard float).
set(CMAKE_TRY_COMPILE_PLATFORM_VARIABLES SURVEY_CROSS_TRIPLET)
if(NOT SURVEY_CROSS_TRIPLET MATCHES "^([a-z0-9_]+)-linux-gnu[a-z]*$")
    message(FATAL_ERROR "cmake/debian-cross.cmake needs SURVEY_CROSS_TRIPLET, such as aarch64-linux-gnu")
endif()
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ${CMAKE_MATCH_1})
find_program(cross_compiler ${SURVEY_CROSS_TRIPLET}-g++ NO_CACHE)
if(NOT cross_compiler)
    message(FATAL_ERROR "no ${SURVEY_CROSS_TRIPLET}-g++: install Debian's g++-${SURVEY_CROSS_TRIPLET}")
endif()
set(CMAKE_CXX_COMPILER ${cross_compiler})
set(CMAKE_C_COMPILER ${SURVEY_CROSS_TRIPLET}-gcc)
# Headers and libraries of that system only; programs of this machine.
set(CMAKE_FIND_ROOT_PATH /usr/${SURVEY_CROSS_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
