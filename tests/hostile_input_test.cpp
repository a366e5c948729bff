// The built program with no terminal, fed what no operator would type: it
// must end in bounded time and memory, with the right output.

#include "expected_texts.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace {

constexpr long MEMORY_LIMIT_KIB = 16L * 1024;

using expected::INVALID;
using expected::prompts;
using expected::report_of_one_kind;
using support::expect_exit;
using support::repeated;
using support::Outcome;
using support::run_program_on;
using support::TemporaryFile;

void expect_bounded_success(const Outcome& outcome)
{
    ASSERT_NO_FATAL_FAILURE(expect_exit(outcome, 0));
#ifndef SURVEY_SANITIZED // the sanitizers' own memory would be measured too
    EXPECT_LT(outcome.peak_resident_kib, MEMORY_LIMIT_KIB);
#endif
}

TEST(HostileInput, FiftyMegabytesOfLettersWithoutALineEnd)
{
    TemporaryFile letters;
    {
        std::ofstream out(letters.path, std::ios::binary);
        const std::string megabyte(1U << 20U, 'a');
        for (int i = 0; i < 50; ++i) {
            out << megabyte;
        }
    }
    const int input = open(letters.path.c_str(), O_RDONLY);
    const auto outcome = support::run_program({.input = input});
    close(input);
    ASSERT_NO_FATAL_FAILURE(expect_bounded_success(outcome));
    EXPECT_EQ(outcome.out, prompts("size size") + expected::REPORT_OF_NOBODY);
    EXPECT_EQ(outcome.err, INVALID);
}

TEST(HostileInput, AnAnswerOfAMillionDigits)
{
    const auto outcome = run_program_on(std::string(1'000'000, '7') + "\n1 170 30 0\n");
    ASSERT_NO_FATAL_FAILURE(expect_bounded_success(outcome));
    EXPECT_EQ(outcome.out, prompts("size size height age size") + report_of_one_kind(170, 30));
    EXPECT_EQ(outcome.err, INVALID);
}

TEST(HostileInput, NulAndBytesAbove127InsideAnswers)
{
    using namespace std::string_literals;
    const auto outcome = run_program_on("1\0\n170\xff\n\xc3\xa8 5\n30\n0\n"s);
    ASSERT_NO_FATAL_FAILURE(expect_bounded_success(outcome));
    EXPECT_EQ(outcome.out, prompts("size height height age age age size") + report_of_one_kind(170, 30));
    EXPECT_EQ(outcome.err, INVALID + INVALID + INVALID);
}

TEST(HostileInput, AnEndlessStreamOfGroupsStopsAtAFullTable)
{
    const support::Endless groups("1");
    const auto outcome = support::run_program({.input = groups.read_end});
    ASSERT_NO_FATAL_FAILURE(expect_bounded_success(outcome));
    EXPECT_EQ(outcome.out, prompts(repeated("size height age ", 100)) + report_of_one_kind(1, 1));
    EXPECT_EQ(outcome.err, expected::FULL);
}

} // namespace
