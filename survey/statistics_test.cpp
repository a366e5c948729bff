#include "case_names.h"
#include "expected_texts.h"
#include "figures_test_support.h"
#include "statistics.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using support::PrintTo;

using expected::HIGHEST;
using expected::LOWEST;
using expected::TABLE_SIZE;

struct Record {
    std::int32_t height;
    std::int32_t age;
};

// A value added to the record, for a new question, breaks the build here
// until the records below give it: left at its default it would go into no
// figure tested.
static_assert(sizeof(Record) == sizeof(Person), "every value of the record is one of Record");

std::vector<std::unique_ptr<Person>> make_persons(const std::vector<Record>& records)
{
    std::vector<std::unique_ptr<Person>> persons;
    for (const auto& record : records) {
        auto& person = persons.emplace_back(std::make_unique<Person>());
        person->set_age(record.age);
        person->set_height(record.height);
    }
    return persons;
}

PopulationStats statistics_of(const std::vector<Record>& records)
{
    const auto persons = make_persons(records);
    const auto stats = compute_statistics(persons);
    EXPECT_TRUE(stats.has_value());
    return stats.value_or(figures(0, 0, 0.0F, 0, 0, 0.0F));
}

struct Example {
    const char* name;
    std::vector<Record> records;
    PopulationStats expected;
};

class StatisticsExample : public testing::TestWithParam<Example> {};

TEST_P(StatisticsExample, GivesAllSixFigures)
{
    EXPECT_EQ(statistics_of(GetParam().records), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Statistics, StatisticsExample,
    testing::Values(
        Example{"OneRecord", {{175, 40}}, figures(40, 40, 40.0F, 175, 175, 175.0F)},
        Example{"ThreeAlikeAndOneOther",
                {{170, 30}, {170, 30}, {170, 30}, {180, 50}},
                figures(50, 30, 35.0F, 180, 170, 172.5F)},
        Example{"NegativeAge", {{100, -1}, {100, 3}}, figures(3, -1, 1.0F, 100, 100, 100.0F)},
        // Neither extreme first nor last, nor next to the other.
        Example{"ExtremesInNoOrder", {{1, 40}, {1, 50}, {1, 45}, {1, 30}, {1, 35}}, figures(50, 30, 40.0F, 1, 1, 1.0F)},
        // Summed and divided in single precision, the mean would be 100000504.
        Example{"MeanDividedInDoublePrecision",
                {{1, 100000497}, {1, 100000497}, {1, 100000497}},
                figures(100000497, 100000497, 100000496.0F, 1, 1, 1.0F)},
        // The first record seeds the extremes: no sentinel can hide the limits.
        Example{"LimitsInTheLastSlot",
                {{0, 0}, {HIGHEST, LOWEST}},
                figures(0, LOWEST, -1073741824.0F, HIGHEST, 0, 1073741824.0F)},
        Example{"LimitsInTheFirstSlot",
                {{LOWEST, HIGHEST}, {0, 0}},
                figures(HIGHEST, 0, 1073741824.0F, 0, LOWEST, -1073741824.0F)}),
    [](const auto& test) { return test.param.name; });

TEST(Statistics, MeansAreTheDoubleQuotientRoundedOnceToSinglePrecision)
{
    // 512 / 3 and 109 / 13 land between two floats; 109 / 13 rounds down to
    // 8.384614944458008, which the report must show as 8.38461, not 8.38462.
    const auto heights = statistics_of({{170, 1}, {171, 1}, {171, 1}});
    EXPECT_EQ(static_cast<double>(heights.mean_height), 170.6666717529296875);

    std::vector<Record> thirteen(12, Record{100, 8});
    thirteen.push_back({100, 13});
    const auto ages = statistics_of(thirteen);
    EXPECT_EQ(static_cast<double>(ages.mean_age), 8.384614944458007812);
}

TEST(Statistics, SumsOfAFullTableOfExtremesDoNotOverflow)
{
    const std::vector<Record> highest(TABLE_SIZE, Record{HIGHEST, HIGHEST});
    const auto high = statistics_of(highest);
    EXPECT_EQ(high.mean_height, static_cast<float>(HIGHEST));
    EXPECT_EQ(high.mean_age, static_cast<float>(HIGHEST));

    const std::vector<Record> lowest(TABLE_SIZE, Record{LOWEST, LOWEST});
    const auto low = statistics_of(lowest);
    EXPECT_EQ(low.mean_height, static_cast<float>(LOWEST));
    EXPECT_EQ(low.mean_age, static_cast<float>(LOWEST));
}

TEST(Statistics, NoRecordsGiveNoStatistics)
{
    EXPECT_FALSE(compute_statistics({}).has_value());
}

} // namespace
