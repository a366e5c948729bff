#pragma once

// The statistics as the tests write them: every figure given, in the order
// of PopulationStats. A figure added there breaks the bindings below, and
// once it is named here, every test that does not give it.

#include "statistics.h"

#include <cstdint>
#include <ostream>

// The figures in the order of the report, as a row of a test's table reads.
// NOLINTNEXTLINE(bugprone-easily-swappable-parameters)
inline PopulationStats figures(std::int32_t max_age, std::int32_t min_age, float mean_age, std::int32_t max_height,
                               std::int32_t min_height, float mean_height)
{
    PopulationStats stats{};
    auto& [oldest, youngest, average_age, tallest, shortest, average_height] = stats;
    oldest = max_age;
    youngest = min_age;
    average_age = mean_age;
    tallest = max_height;
    shortest = min_height;
    average_height = mean_height;
    return stats;
}

// Found by argument-dependent lookup, so beside the type, in the global namespace.
inline void PrintTo(const PopulationStats& stats, std::ostream* out)
{
    const auto& [max_age, min_age, mean_age, max_height, min_height, mean_height] = stats;
    *out << "ages " << max_age << "/" << min_age << "/" << mean_age << ", heights " << max_height << "/" << min_height
         << "/" << mean_height;
}
