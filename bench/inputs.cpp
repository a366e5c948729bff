// Writes the answers of the bench's runs into the folder named, each beside
// the standard output and standard error it must give, from the tests' own
// answers helper and expected texts; prints the table size they fill.
//
//   inputs FOLDER

#include "answers.h"
#include "expected_texts.h"

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iostream>
#include <numeric>
#include <sstream>
#include <string>
#include <vector>

namespace {

// A mean as the report shows it: the quotient in double precision, rounded
// once to single precision, in the stream's default six-digit format.
std::string mean_of(const std::vector<std::int32_t>& values)
{
    const auto sum = std::accumulate(values.begin(), values.end(), std::int64_t{0});
    std::ostringstream shown;
    shown << static_cast<float>(static_cast<double>(sum) / static_cast<double>(values.size()));
    return shown.str();
}

std::string report_of(const std::vector<answers::Group>& groups)
{
    std::vector<std::int32_t> heights;
    std::vector<std::int32_t> ages;
    for (const auto& group : groups) {
        heights.insert(heights.end(), static_cast<std::size_t>(group.size), group.height);
        ages.insert(ages.end(), static_cast<std::size_t>(group.size), group.age);
    }
    const auto [youngest, oldest] = std::minmax_element(ages.begin(), ages.end());
    const auto [shortest, tallest] = std::minmax_element(heights.begin(), heights.end());
    return expected::report({std::to_string(*oldest), std::to_string(*youngest), mean_of(ages),
                             std::to_string(*tallest), std::to_string(*shortest), mean_of(heights)});
}

// The groups, which fill the table, as answers, and what the program must
// write for them.
void write_run(const std::string& path, const std::vector<answers::Group>& groups)
{
    std::ofstream(path + ".in") << answers::lines(groups);
    std::ofstream(path + ".out") << expected::asked_for(static_cast<int>(groups.size())) + report_of(groups);
    std::ofstream(path + ".err") << expected::FULL;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::cerr << "usage: inputs FOLDER\n";
        return 2;
    }
    const std::string folder = argv[1];
    write_run(folder + "/one-group", {answers::Group{expected::TABLE_SIZE, 170, 30}});
    std::vector<answers::Group> groups_of_one;
    groups_of_one.reserve(static_cast<std::size_t>(expected::TABLE_SIZE));
    for (std::int32_t person = 0; person < expected::TABLE_SIZE; ++person) {
        groups_of_one.emplace_back(1, 150 + person % 40, 20 + person % 50);
    }
    write_run(folder + "/groups-of-one", groups_of_one);
    std::cout << expected::TABLE_SIZE << '\n';
    return std::cout.flush() ? 0 : 1;
}
