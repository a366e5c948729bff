/*
 * Sorts the arguments into a request for help, the version or the survey by comparing whole
 * arguments exactly. Each request is looked for through the full list before the next, so the
 * order on the command line does not matter.
 */
#include "command_line.h"
#include "texts.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <string_view>

namespace {

// Windows programs answer "/?" as well, as the system's own commands do.
#ifdef _WIN32
constexpr std::array<std::string_view, 3> HELP_OPTIONS{"--help", "-h", "/?"};
#else
constexpr std::array<std::string_view, 2> HELP_OPTIONS{"--help", "-h"};
#endif
constexpr std::string_view VERSION_OPTION = "--version";

bool is_help(std::string_view argument)
{
    return std::find(HELP_OPTIONS.begin(), HELP_OPTIONS.end(), argument) != HELP_OPTIONS.end();
}

std::string shown_safely(std::string_view argument)
{
    constexpr std::string_view HEX_DIGITS = "0123456789abcdef";
    std::string shown;
    for (const char character : argument) {
        // A plain char may be signed: 0xC3 would be negative, and its shifted value no index into
        // the digits. As an unsigned byte it gives c, then 3.
        const auto byte = static_cast<unsigned char>(character);
        // Doubled so that a typed \x1b, shown as \\x1b, differs from the single byte 0x1b, shown
        // as \x1b.
        if (character == '\\') {
            shown += "\\\\";
        } else if (byte >= ' ' && byte <= '~') {
            shown += character;
        } else {
            shown += "\\x";
            shown += HEX_DIGITS[byte >> 4U];
            shown += HEX_DIGITS[byte & 0xFU];
        }
    }
    return shown;
}

} // namespace

CommandLine read_command_line(std::span<const std::string> arguments)
{
    // Views into the caller's strings; only the survey's result copies them, so it does not depend
    // on the caller's storage.
    const std::vector<std::string_view> given(arguments.begin(), arguments.end());
    if (std::any_of(given.begin(), given.end(), is_help)) {
        return {.request = CommandLine::Request::help, .ignored = {}};
    }
    if (std::find(given.begin(), given.end(), VERSION_OPTION) != given.end()) {
        return {.request = CommandLine::Request::version, .ignored = {}};
    }
    return {.request = CommandLine::Request::survey, .ignored = {given.begin(), given.end()}};
}

std::string ignored_arguments_warning(const std::vector<std::string>& ignored)
{
    std::vector<std::string> shown;
    std::transform(ignored.begin(), ignored.end(), std::back_inserter(shown), shown_safely);
    return texts::arguments_ignored(shown);
}
