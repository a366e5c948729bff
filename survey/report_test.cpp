#include "expected_texts.h"
#include "report.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

const std::string CLOSING_RULE(57, '-');

std::string report_of(const std::optional<PopulationStats>& stats)
{
    std::ostringstream out;
    print_report(out, stats);
    return out.str();
}

std::vector<std::string> lines_of(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

TEST(Report, WorkedExampleIsExactToTheByte)
{
    const PopulationStats stats{50, 30, 35.0F, 180, 170, 172.5F};
    EXPECT_EQ(report_of(stats),
              "\n"
              "\n"
              "Statistiche sulla popolazione ----------------------------\n"
              "Eta' massima della popolazione:   50\n"
              "Eta' minima della popolazione:   30\n"
              "Eta' media della popolazione:   35\n"
              "Altezza massima della popolazione:   180\n"
              "Altezza minima della popolazione:   170\n"
              "Altezza media della popolazione:   172.5\n"
              "---------------------------------------------------------\n");
}

TEST(Report, FixedTextsHaveTheirExactLengths)
{
    const auto lines = lines_of(report_of(PopulationStats{}));
    ASSERT_EQ(lines.size(), 10U);
    EXPECT_EQ(lines[2].size(), 58U);
    EXPECT_EQ(lines[9], CLOSING_RULE);
    // Each label is followed directly by the figure, here 0.
    const std::vector<std::size_t> label_lengths{34, 33, 32, 37, 36, 35};
    for (std::size_t i = 0; i < label_lengths.size(); ++i) {
        EXPECT_EQ(lines[3 + i].size(), label_lengths[i] + 1) << lines[3 + i];
        EXPECT_THAT(lines[3 + i], testing::EndsWith(":   0"));
    }
}

TEST(Report, WholeNumbersAreSignedDecimalWithoutFill)
{
    const PopulationStats stats{2147483647, -1, 0.0F, 0, -2147483647 - 1, 0.0F};
    const auto lines = lines_of(report_of(stats));
    ASSERT_EQ(lines.size(), 10U);
    EXPECT_EQ(lines[3], "Eta' massima della popolazione:   2147483647");
    EXPECT_EQ(lines[4], "Eta' minima della popolazione:   -1");
    EXPECT_EQ(lines[7], "Altezza minima della popolazione:   -2147483648");
}

struct MeanFormat {
    float mean;
    const char* text;
};

void PrintTo(const MeanFormat& format, std::ostream* out)
{
    *out << format.text;
}

class ReportMean : public testing::TestWithParam<MeanFormat> {};

TEST_P(ReportMean, IsWrittenInTheDefaultSixDigitFormat)
{
    PopulationStats stats{};
    stats.mean_age = GetParam().mean;
    stats.mean_height = GetParam().mean;
    const auto lines = lines_of(report_of(stats));
    ASSERT_EQ(lines.size(), 10U);
    EXPECT_EQ(lines[5], std::string("Eta' media della popolazione:   ") + GetParam().text);
    EXPECT_EQ(lines[8], std::string("Altezza media della popolazione:   ") + GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(Report, ReportMean,
                         testing::Values(MeanFormat{35.0F, "35"}, MeanFormat{172.5F, "172.5"},
                                         MeanFormat{20.5F, "20.5"}, MeanFormat{0.25F, "0.25"},
                                         MeanFormat{-2.5F, "-2.5"}, MeanFormat{1234567.0F, "1.23457e+06"},
                                         MeanFormat{0.00001F, "1e-05"},
                                         MeanFormat{512.0F / 3.0F, "170.667"},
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
        flushed.push_back(str());
        return 0;
    }
};

struct Flushed {
    const char* name;
    std::optional<PopulationStats> stats;
};

void PrintTo(const Flushed& report, std::ostream* out)
{
    *out << report.name;
}

class ReportLines : public testing::TestWithParam<Flushed> {};

TEST_P(ReportLines, AreEachFlushedAsSoonAsTheyEnd)
{
    FlushRecorder recorder;
    std::ostream out(&recorder);
    print_report(out, GetParam().stats);

    const auto text = recorder.str();
    std::vector<std::string> at_line_ends;
    for (std::size_t end = text.find('\n'); end != std::string::npos; end = text.find('\n', end + 1)) {
        at_line_ends.push_back(text.substr(0, end + 1));
    }
    EXPECT_EQ(recorder.flushed, at_line_ends);
}

INSTANTIATE_TEST_SUITE_P(Report, ReportLines,
                         testing::Values(Flushed{"Figures", PopulationStats{}}, Flushed{"Nobody", std::nullopt}),
                         [](const auto& test) { return test.param.name; });

} // namespace
