/*
 * Checks which request a list of arguments makes and which arguments are left over, then how the
 * warning shows those to the operator. Two tables drive the parameterised tests, one of argument
 * lists and one of single arguments at the edges of printable ASCII. Separate tests compare whole
 * warnings, with several arguments in one line.
 */
#include "case_names.h"
#include "command_line.h"
#include "expected_texts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using support::PrintTo;

using Request = CommandLine::Request;

struct Case {
    // Becomes the end of the test's name, so it must be unique within the table and made of
    // letters and digits.
    const char* name;
    std::vector<std::string> arguments;
    Request request;
    std::vector<std::string> ignored;
};

class Arguments : public testing::TestWithParam<Case> {};

TEST_P(Arguments, AskForHelpOrTheVersionOrAreIgnored)
{
    const auto command_line = read_command_line(GetParam().arguments);
    EXPECT_EQ(command_line.request, GetParam().request);
    // Empty for help and the version even where other words stand beside them: {"extra", "--help",
    // "more"} leaves nothing over.
    EXPECT_EQ(command_line.ignored, GetParam().ignored);
}

// The near misses keep the comparison to whole arguments, and an empty argument still counts as
// one left over, not as none.
INSTANTIATE_TEST_SUITE_P(
    CommandLine, Arguments,
    testing::Values(Case{"None", {}, Request::survey, {}},
                    Case{"Words", {"answers.txt", "-x"}, Request::survey, {"answers.txt", "-x"}},
                    Case{"Help", {"--help"}, Request::help, {}}, Case{"ShortHelp", {"-h"}, Request::help, {}},
                    Case{"HelpBesideWords", {"extra", "--help", "more"}, Request::help, {}},
                    Case{"HelpBeforeTheVersion", {"--version", "-h"}, Request::help, {}},
                    Case{"Version", {"--version"}, Request::version, {}},
                    Case{"VersionBesideWords", {"--version", "extra"}, Request::version, {}},
                    Case{"NoPrefixOfHelp", {"--helpx", "--he", "-hh"}, Request::survey, {"--helpx", "--he", "-hh"}},
                    Case{"NoPrefixOfTheVersion", {"--versions", "--v"}, Request::survey, {"--versions", "--v"}},
                    Case{"Empty", {""}, Request::survey, {""}}),
    [](const auto& test) { return test.param.name; });

#ifdef _WIN32
TEST(CommandLine, SlashQuestionMarkAsksForHelpOnWindows)
{
    EXPECT_EQ(read_command_line(std::vector<std::string>{"/?"}).request, Request::help);
}
#endif

TEST(CommandLine, TheWarningNamesEveryIgnoredArgument)
{
    EXPECT_EQ(ignored_arguments_warning({"answers.txt"}), expected::ignored_argument("answers.txt"));
    EXPECT_EQ(ignored_arguments_warning({"a", "b c"}),
              "survey: argomenti ignorati: 'a' 'b c' (vedere survey --help)\n");
}

// An argument that would set the terminal's title and clear its screen,
// a bell, a backslash, a byte of UTF-8 and DEL reach the operator as text.
TEST(CommandLine, TheWarningShowsNoControlCharacter)
{
    // Bytes are escaped one by one, so the two-byte character comes out as \xc3\xa8. The expected
    // literal doubles each backslash again: four in it stand for the two that are shown.
    EXPECT_EQ(ignored_arguments_warning({"\x1b]0;PWNED\a\x1b[2J", "a\\b", "\xc3\xa8\x7f\t\n"}),
              "survey: argomenti ignorati: '\\x1b]0;PWNED\\x07\\x1b[2J' 'a\\\\b' '\\xc3\\xa8\\x7f\\x09\\x0a' "
              "(vedere survey --help)\n");
}

struct Shown {
    const char* name;
    std::string argument;
    std::string shown;
};

class WarningShows : public testing::TestWithParam<Shown> {};

// The edges of printable ASCII, which is shown as it is, and the bytes just
// beyond them, shown as \xhh.
TEST_P(WarningShows, PrintableAsciiAsItIsAndEveryOtherByteInHex)
{
    EXPECT_EQ(ignored_arguments_warning({GetParam().argument}), expected::ignored_argument(GetParam().shown));
}

// Space is 0x20 and tilde 0x7e, so 0x1f and 0x7f lie just outside. The byte 0xff is negative where
// char is signed, which tests the conversion before the digits are looked up. In "a\x1f" the
// letter has to come first, since an "a" after the escape would be read as another of its hex
// digits.
INSTANTIATE_TEST_SUITE_P(CommandLine, WarningShows,
                         testing::Values(Shown{"LastControlCharacter", "a\x1f", "a\\x1f"}, Shown{"Space", "a b", "a b"},
                                         Shown{"Tilde", "~a", "~a"}, Shown{"Delete", "\x7f", "\\x7f"},
                                         Shown{"HighestByte", "\xff", "\\xff"}),
                         [](const auto& test) { return test.param.name; });

} // namespace
