#pragma once

#include "statistics.h"

#include <iosfwd>
#include <optional>

// Writes the ten-line report, each line flushed as soon as it ends. Without
// statistics (nobody was entered) the figures give way to a single line
// that says so.
void print_report(std::ostream& out, const std::optional<PopulationStats>& stats);
