// The built program with no terminal, fed what no operator would type: it
// must end in bounded time and memory, with the right output.

#include "answers.h"
#include "case_names.h"
#include "expected_texts.h"
#include "same_text.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace {

using support::PrintTo;

constexpr long MEMORY_LIMIT_KIB = 16L * 1024;

using answers::AGE;
using answers::HEIGHT;
using expected::asked_for;
using expected::INVALID;
using expected::prompt;
using expected::report_of_one_kind;
using support::expect_exit;
using support::Outcome;
using support::same_text;
using support::TemporaryFile;

const std::string& SIZE_PROMPT = expected::GROUP_SIZE_PROMPT;

void expect_bounded_success(const Outcome& outcome)
{
    ASSERT_NO_FATAL_FAILURE(expect_exit(outcome, 0));
#ifndef SURVEY_SANITIZED // the sanitizers' own memory would be measured too
    EXPECT_LT(outcome.peak_resident_kib, MEMORY_LIMIT_KIB);
#endif
}

struct Hostile {
    const char* name;
    // Writes the input to the file, a piece at a time: the test itself must
    // not hold it in memory, as the child's measure would count it.
    void (*write_input)(std::ofstream& file);
    std::string out;
    std::string err;
};

class HostileInput : public testing::TestWithParam<Hostile> {};

TEST_P(HostileInput, EndsInBoundedMemoryWithTheRightOutput)
{
    const TemporaryFile answers;
    {
        std::ofstream file(answers.path, std::ios::binary);
        GetParam().write_input(file);
    }
    const int input = open(answers.path.c_str(), O_RDONLY);
    const auto outcome = support::run_program({.input = input});
    close(input);
    ASSERT_NO_FATAL_FAILURE(expect_bounded_success(outcome));
    EXPECT_TRUE(same_text(outcome.out, GetParam().out));
    EXPECT_TRUE(same_text(outcome.err, GetParam().err));
}

INSTANTIATE_TEST_SUITE_P(
    HostileInput, HostileInput,
    testing::Values(Hostile{"FiftyMegabytesOfLettersWithoutALineEnd",
                            [](std::ofstream& file) {
                                const std::string megabyte(1U << 20U, 'a');
                                for (int i = 0; i < 50; ++i) {
                                    file << megabyte;
                                }
                            },
                            SIZE_PROMPT + SIZE_PROMPT + expected::REPORT_OF_NOBODY, INVALID},
                    Hostile{"AnAnswerOfAMillionDigits",
                            [](std::ofstream& file) {
                                file << std::string(1'000'000, '7') << "\n"
                                     << answers::on_one_line({answers::ONE_PERSON});
                            },
                            SIZE_PROMPT + asked_for(1, SIZE_PROMPT) + report_of_one_kind(answers::ONE_PERSON), INVALID},
                    Hostile{"NulAndBytesAbove127InsideAnswers",
                            [](std::ofstream& file) {
                                using namespace std::string_literals;
                                file << "1\0\n170\xff\n\xc3\xa8 5\n30\n0\n"s;
                            },
                            expected::prompts_through(HEIGHT) + expected::prompts_from(HEIGHT) + prompt(AGE) +
                                prompt(AGE) + SIZE_PROMPT + report_of_one_kind(170, 30),
                            INVALID + INVALID + INVALID}),
    [](const auto& test) { return test.param.name; });

// Groups of one, for ever: the table fills up, one group at a time.
TEST(HostileInput, AnEndlessStreamOfGroupsStopsAtAFullTable)
{
    const support::Endless groups("1");
    const auto outcome = support::run_program({.input = groups.read_end});
    ASSERT_NO_FATAL_FAILURE(expect_bounded_success(outcome));
    EXPECT_TRUE(same_text(outcome.out, asked_for(expected::TABLE_SIZE) + report_of_one_kind(1, 1)));
    EXPECT_TRUE(same_text(outcome.err, expected::FULL));
}

} // namespace
