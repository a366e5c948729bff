#pragma once

#include <span>
#include <string>
#include <vector>

// What the program's arguments ask for. The program takes no arguments: it
// answers the usual requests for help and for its version, and ignores every
// other argument, so that a caller that passes some still gets its survey.
struct CommandLine {
    enum class Request { survey, help, version };

    Request request = Request::survey;
    // Every argument left unused when the survey runs, as given.
    std::vector<std::string> ignored;
};

// `--help` or `-h` (and `/?` on Windows) asks for help, whatever else stands
// beside it; otherwise `--version` asks for the version.
[[nodiscard]] CommandLine read_command_line(std::span<const std::string> arguments);

// The one line that names the ignored arguments for the operator, every
// byte that is not printable ASCII shown as \xHH, so that no argument can
// send the terminal a control sequence.
[[nodiscard]] std::string ignored_arguments_warning(const std::vector<std::string>& ignored);
