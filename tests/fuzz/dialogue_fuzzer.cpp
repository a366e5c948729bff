// Feeds arbitrary bytes to the data entry as its input, through the program's
// own input buffer, and checks the result against a plain model of the
// dialogue: the same prompts and messages, the same groups in the same order,
// never more than the table holds. The result then goes through the
// statistics and the report.

#include "answers.h"
#include "bounded_output.h"
#include "dialogue.h"
#include "expected_texts.h"
#include "input.h"
#include "report.h"
#include "statistics.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <limits>
#include <istream>
#include <span>
#include <sstream>
#include <system_error>
#include <string>
#include <string_view>
#include <vector>

namespace {

using expected::FULL;
using expected::GROUP_SIZE_PROMPT;
using expected::INCOMPLETE;
using expected::INVALID;

// What the dialogue must do with an input, worked out byte by byte from the
// rules of formatted extraction of a decimal whole number in the C locale.
class ModelDialogue {
public:
    explicit ModelDialogue(std::string_view input) : bytes(as_read(input)) { run(); }

    std::string out;
    std::string err;
    std::vector<Group> groups;

private:
    enum class Read { number, refused, ended };

    static bool is_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
    static bool is_digit(char c) { return c >= '0' && c <= '9'; }
    [[nodiscard]] bool at_end() const { return next == bytes.size(); }

    Read read_number(std::int32_t& number)
    {
        while (!at_end() && is_space(bytes[next])) {
            ++next;
        }
        if (at_end()) {
            return Read::ended;
        }
        const bool negative = bytes[next] == '-';
        if (bytes[next] == '-' || bytes[next] == '+') {
            ++next;
        }
        std::int64_t magnitude = 0;
        bool too_large = false;
        std::size_t digits = 0;
        for (; !at_end() && is_digit(bytes[next]); ++next, ++digits) {
            magnitude = magnitude * 10 + (bytes[next] - '0');
            if (magnitude > std::int64_t{1} << 31) {
                too_large = true;
                magnitude = std::int64_t{1} << 31;
            }
        }
        const std::int64_t value = negative ? -magnitude : magnitude;
        too_large = too_large || value > std::numeric_limits<std::int32_t>::max();
        if (digits == 0 || too_large) {
            return Read::refused; // also at the very end of the input
        }
        number = static_cast<std::int32_t>(value);
        return Read::number;
    }

    // A refused answer's line ends at a line feed or a carriage return, which
    // goes with it.
    void drop_the_rest_of_the_line()
    {
        while (!at_end()) {
            const char dropped = bytes[next++];
            if (dropped == '\n' || dropped == '\r') {
                return;
            }
        }
    }

    bool ask(const std::string& prompt, std::int32_t& answer)
    {
        for (;;) {
            out += prompt;
            switch (read_number(answer)) {
            case Read::number:
                return true;
            case Read::ended:
                return false;
            case Read::refused:
                err += INVALID;
                drop_the_rest_of_the_line();
            }
        }
    }

    // The answers of one group, asked in the order of the expected prompts,
    // as the program's own record of a group holds them.
    static Group as_group(const std::array<std::int32_t, answers::PER_GROUP>& values)
    {
        Group group{};
        auto& [size, height, age] = group;
        size = values[0];
        height = values[1];
        age = values[2];
        return group;
    }

    void run()
    {
        std::int32_t stored = 0;
        for (;;) {
            std::array<std::int32_t, answers::PER_GROUP> values{};
            if (!ask(GROUP_SIZE_PROMPT, values[0]) || values[0] <= 0) {
                return;
            }
            for (std::size_t question = 1; question < values.size(); ++question) {
                if (!ask(expected::GROUP_PROMPTS.at(question), values.at(question))) {
                    err += INCOMPLETE;
                    return;
                }
            }
            const auto group = as_group(values);
            if (group.size > expected::TABLE_SIZE - stored) {
                err += expected::refused(expected::TABLE_SIZE - stored);
            } else {
                groups.push_back(group);
                stored += group.size;
            }
            if (stored == expected::TABLE_SIZE) {
                err += FULL;
                return;
            }
        }
    }

    // The input without its byte-order mark, UTF-16 turned into one byte a
    // code unit: what only matters here is which characters are ASCII, and
    // anything else (0x80 stands for it) ends a number like any letter.
    static std::string as_read(std::string_view input)
    {
        if (input.starts_with("\xEF\xBB\xBF")) {
            return std::string(input.substr(3));
        }
        const bool little_endian = input.starts_with("\xFF\xFE");
        if (!little_endian && !input.starts_with("\xFE\xFF")) {
            return std::string(input);
        }
        std::string units;
        for (std::size_t at = 2; at < input.size(); at += 2) {
            if (at + 1 == input.size()) {
                units += '\x80';
                break;
            }
            const auto low = static_cast<unsigned char>(input[little_endian ? at : at + 1]);
            const auto high = static_cast<unsigned char>(input[little_endian ? at + 1 : at]);
            units += high == 0 && low < 0x80 ? static_cast<char>(low) : '\x80';
        }
        return units;
    }

    std::string bytes;
    std::size_t next = 0;
};

void require(bool condition, const char* what)
{
    if (!condition) {
        std::cerr << "violated: " << what << '\n';
        std::abort();
    }
}

void require_same_records(const PopulationTable& population, const std::vector<Group>& groups)
{
    require(population.person_count() >= 0 && population.person_count() <= expected::TABLE_SIZE,
            "person_count in range");
    const auto persons = population.persons();
    std::size_t slot = 0;
    for (const auto& group : groups) {
        // Every answer about the group's persons named: one added to the
        // group breaks this binding until its record is checked here too.
        const auto& [size, height, age] = group;
        for (std::int32_t member = 0; member < size; ++member, ++slot) {
            require(slot < persons.size(), "every member of a stored group has a record");
            require(persons[slot] != nullptr, "filled slots hold a record");
            require(persons[slot]->get_height() == height, "record carries its group's height");
            require(persons[slot]->get_age() == age, "record carries its group's age");
        }
    }
    require(slot == persons.size(), "no record beyond the stored groups");
}

void require_sound_report(const PopulationTable& population)
{
    const auto stats = compute_statistics(population.persons());
    require(stats.has_value() == (population.person_count() > 0), "statistics exactly when someone was entered");
    if (stats) {
        require(stats->min_age <= stats->max_age && stats->min_height <= stats->max_height, "minimum <= maximum");
    }
    std::ostringstream report;
    print_report(report, stats);
    const auto text = report.str();
    const auto lines = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
    require(lines == (stats ? 10U : 5U), "report line count");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string input(reinterpret_cast<const char*>(data), size);
    // The input comes a byte per read, the hardest case for the byte-order
    // mark, which may be split over reads.
    std::size_t next = 0;
    InputBuffer bytes([&](std::span<char> buffer, std::error_code&) -> std::size_t {
        if (next == input.size() || buffer.empty()) {
            return 0;
        }
        buffer[0] = input[next++];
        return 1;
    });
    std::istream in(&bytes);
    const auto endless = [](std::size_t) { require(false, "the dialogue's output ends"); };
    support::BoundedStream out(endless);
    support::BoundedStream err(endless);
    PopulationTable population;
    run_survey(in, out, err, population);

    const ModelDialogue expected(input);
    require(out.str() == expected.out, "prompts as the model writes them");
    require(err.str() == expected.err, "messages as the model writes them");
    require_same_records(population, expected.groups);
    require_sound_report(population);
    return 0;
}
