#pragma once

#include <iosfwd>
#include <optional>
#include <span>

// Answers the program's arguments: `--help` or `-h` writes the usage to
// `out`, `--version` the version; any other argument, or one more after
// those, is named on `err` with a hint to --help. Returns the exit status
// when the program is to end here, nothing when there are no arguments and
// the survey is to run.
std::optional<int> answer_arguments(std::span<const char* const> arguments, std::ostream& out, std::ostream& err);
