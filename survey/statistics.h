#pragma once

#include "person.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>

// The six figures of the report, in the order in which it prints them. None
// has a default: whatever makes the figures gives each one.
struct PopulationStats {
    std::int32_t max_age;
    std::int32_t min_age;
    float mean_age;
    std::int32_t max_height;
    std::int32_t min_height;
    float mean_height;

    friend bool operator==(const PopulationStats&, const PopulationStats&) = default;
};

// One pass over the records, each read through its accessors. Empty when
// there are no records, since extremes and means are then undefined.
[[nodiscard]] std::optional<PopulationStats> compute_statistics(std::span<const std::unique_ptr<Person>> persons);
