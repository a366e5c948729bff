/*
 * Checks the report in two ways: its exact text, and the moments at which it is flushed. The text
 * tests print into a string and compare it with an expected report built from the figures as
 * strings, so the number format is tested too. The flush tests use a stream buffer of their own
 * that records what had been written at each flush.
 */
#include "case_names.h"
#include "expected_texts.h"
#include "figures_test_support.h"
#include "report.h"
#include "test_output.h"

#include <gtest/gtest.h>

#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

using expected::HIGHEST;
using expected::LOWEST;
using support::PrintTo;

std::string report_of(const std::optional<PopulationStats>& stats)
{
    support::TestOutput out;
    print_report(out, stats);
    return out.str();
}

TEST(Report, WorkedExampleIsExactToTheByte)
{
    EXPECT_EQ(report_of(figures(50, 30, 35.0F, 180, 170, 172.5F)),
              expected::report({"50", "30", "35", "180", "170", "172.5"}));
}

// The two 32-bit limits and a negative number would show a lost sign, padding or digit grouping.
TEST(Report, WholeNumbersAreSignedDecimalWithoutFill)
{
    EXPECT_EQ(report_of(figures(HIGHEST, -1, 0.0F, 0, LOWEST, 0.0F)),
              expected::report({"2147483647", "-1", "0", "0", "-2147483648", "0"}));
}

struct MeanFormat {
    float mean;
    const char* text;
};

// GoogleTest finds this overload by argument-dependent lookup and shows the text when a case
// fails.
void PrintTo(const MeanFormat& format, std::ostream* out)
{
    *out << format.text;
}

class ReportMean : public testing::TestWithParam<MeanFormat> {};

TEST_P(ReportMean, IsWrittenInTheDefaultSixDigitFormat)
{
    // The same mean stands in both places, so one case covers the age line and the height line.
    const auto stats = figures(0, 0, GetParam().mean, 0, 0, GetParam().mean);
    const std::string mean = GetParam().text;
    EXPECT_EQ(report_of(stats), expected::report({"0", "0", mean, "0", "0", mean}));
}

// Six significant digits turn 170.66667 into 170.667. The exponent form starts at a million, so
// 1234567 becomes 1.23457e+06, and below 0.0001, so 0.00001 becomes 1e-05.
INSTANTIATE_TEST_SUITE_P(Report, ReportMean,
                         testing::Values(MeanFormat{35.0F, "35"}, MeanFormat{172.5F, "172.5"},
                                         MeanFormat{20.5F, "20.5"}, MeanFormat{0.25F, "0.25"},
                                         MeanFormat{-2.5F, "-2.5"}, MeanFormat{1234567.0F, "1.23457e+06"},
                                         MeanFormat{0.00001F, "1e-05"}, MeanFormat{512.0F / 3.0F, "170.667"},
                                         // The float nearest 109 / 13 is just below 8.384615.
                                         MeanFormat{static_cast<float>(109.0 / 13.0), "8.38461"}));

TEST(Report, WithoutStatisticsSaysThatNobodyWasEntered)
{
    EXPECT_EQ(report_of(std::nullopt), expected::REPORT_OF_NOBODY);
}

// Keeps what had been written at every flush.
class FlushRecorder : public std::stringbuf {
public:
    std::vector<std::string> flushed;

protected:
    int sync() override
    {
        // str() gives all the text so far, not just the part since the last flush, so the entries
        // grow.
        flushed.push_back(str());
        return 0;
    }
};

struct Flushed {
    const char* name;
    std::optional<PopulationStats> stats;
};

class ReportLines : public testing::TestWithParam<Flushed> {};

TEST_P(ReportLines, AreEachFlushedAsSoonAsTheyEnd)
{
    FlushRecorder recorder;
    std::ostream out(&recorder);
    print_report(out, GetParam().stats);

    const auto text = recorder.str();
    std::vector<std::string> at_line_ends;
    // Builds the growing prefixes that end at a newline: "\n", then "\n\n", then both with the
    // heading line. A missing, late or extra flush makes the two lists differ.
    for (std::size_t end = text.find('\n'); end != std::string::npos; end = text.find('\n', end + 1)) {
        at_line_ends.push_back(text.substr(0, end + 1));
    }
    EXPECT_EQ(recorder.flushed, at_line_ends);
}

INSTANTIATE_TEST_SUITE_P(Report, ReportLines,
                         testing::Values(Flushed{"Figures", figures(50, 30, 35.0F, 180, 170, 172.5F)},
                                         Flushed{"Nobody", std::nullopt}),
                         [](const auto& test) { return test.param.name; });

} // namespace
