# Cross builds with Zig's C++ compiler, as tools/need-zig installs it:
#
#   tools/need-zig TARGET
#   cmake -S . -B FOLDER --toolchain cmake/zig.cmake -DSURVEY_ZIG_TARGET=TARGET
#
# TARGET is a Zig target: x86_64-linux-musl (a static program on musl),
# x86_64-macos, aarch64-macos.
set(CMAKE_TRY_COMPILE_PLATFORM_VARIABLES SURVEY_ZIG_TARGET)
if(NOT SURVEY_ZIG_TARGET MATCHES "^([a-z0-9_]+)-([a-z]+)")
    message(FATAL_ERROR "cmake/zig.cmake needs SURVEY_ZIG_TARGET, a Zig target such as x86_64-linux-musl")
endif()
set(CMAKE_SYSTEM_PROCESSOR ${CMAKE_MATCH_1})
if(CMAKE_MATCH_2 STREQUAL "macos")
    set(CMAKE_SYSTEM_NAME Darwin)
    # CMake wants Apple's tool for the names inside shared libraries, which
    # Zig has not; nothing built here is one, so it must never run.
    set(CMAKE_INSTALL_NAME_TOOL /bin/false CACHE FILEPATH "No install_name_tool: nothing built is a shared library")
    # Zig's macOS headers have no <util.h>, which declares openpty() for the
    # terminal tests: a declaration of it written from macOS's manual page
    # stands in for it, in this build only.
    set(macos_include ${CMAKE_CURRENT_LIST_DIR}/macos-include)
    string(APPEND CMAKE_C_FLAGS_INIT " -isystem ${macos_include}")
    string(APPEND CMAKE_CXX_FLAGS_INIT " -isystem ${macos_include}")
    # Nor has it macOS's libutil, which the terminal tests link for
    # openpty(): its libSystem has the function, so an empty archive named
    # so stands in for the library.
    set(macos_lib ${CMAKE_BINARY_DIR}/macos-lib)
    file(WRITE ${macos_lib}/libutil.a "!<arch>\n")
    string(APPEND CMAKE_EXE_LINKER_FLAGS_INIT " -L ${macos_lib}")
else()
    set(CMAKE_SYSTEM_NAME Linux)
endif()

# Zig hands its compiler -mred-zone for every processor, which some (32-bit
# PowerPC) have no use for: with warnings as errors that unused argument
# would fail every compile.
string(APPEND CMAKE_C_FLAGS_INIT " -Wno-unused-command-line-argument")
string(APPEND CMAKE_CXX_FLAGS_INIT " -Wno-unused-command-line-argument")

get_filename_component(zig_commands ${CMAKE_CURRENT_LIST_DIR}/../build-zig/bin ABSOLUTE)
if(NOT EXISTS ${zig_commands}/c++-${SURVEY_ZIG_TARGET})
    message(FATAL_ERROR "no ${zig_commands}/c++-${SURVEY_ZIG_TARGET}: run tools/need-zig ${SURVEY_ZIG_TARGET}")
endif()
set(CMAKE_CXX_COMPILER ${zig_commands}/c++-${SURVEY_ZIG_TARGET})
# For GoogleTest, whose build enables C as well.
set(CMAKE_C_COMPILER ${zig_commands}/cc-${SURVEY_ZIG_TARGET})
set(CMAKE_AR ${zig_commands}/ar CACHE FILEPATH "Zig's archiver")
set(CMAKE_RANLIB ${zig_commands}/ranlib CACHE FILEPATH "Zig's archive indexer")
