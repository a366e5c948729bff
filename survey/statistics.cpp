#include "statistics.h"

namespace {

// Largest, smallest and sum of one figure. The sum is 64-bit so that a full
// table of 32-bit values cannot overflow it.
class Tally {
public:
    explicit Tally(std::int32_t first) : largest(first), smallest(first), sum(first) {}

    void add(std::int32_t value)
    {
        sum += value;
        if (value > largest) {
            largest = value;
        }
        if (value < smallest) {
            smallest = value;
        }
    }

    [[nodiscard]] std::int32_t max() const { return largest; }
    [[nodiscard]] std::int32_t min() const { return smallest; }

    // Divided in double precision, then rounded once to single precision: the
    // report shows exactly that single-precision value.
    [[nodiscard]] float mean(std::size_t count) const
    {
        return static_cast<float>(static_cast<double>(sum) / static_cast<double>(count));
    }

private:
    std::int32_t largest;
    std::int32_t smallest;
    std::int64_t sum;
};

} // namespace

std::optional<PopulationStats> compute_statistics(std::span<const std::unique_ptr<Person>> persons)
{
    if (persons.empty()) {
        return std::nullopt;
    }
    Tally height(persons.front()->get_height());
    Tally age(persons.front()->get_age());
    for (const auto& person : persons.subspan(1)) {
        height.add(person->get_height());
        age.add(person->get_age());
    }
    return PopulationStats{
        .max_age = age.max(),
        .min_age = age.min(),
        .mean_age = age.mean(persons.size()),
        .max_height = height.max(),
        .min_height = height.min(),
        .mean_height = height.mean(persons.size()),
    };
}
