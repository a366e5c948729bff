#pragma once

#include "person.h"

#include <array>
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <span>

inline constexpr std::int32_t MAX_PERSONS = 100;

// The population table: MAX_PERSONS slots, filled strictly in order from
// slot 0 and owning every record stored in them.
class PopulationTable {
public:
    void clear();
    [[nodiscard]] std::int32_t person_count() const { return count; }
    [[nodiscard]] std::int32_t room_left() const { return MAX_PERSONS - count; }

    // Stores the record in the next empty slot and returns it; the caller has
    // made sure that room_left() is positive.
    Person& append(std::unique_ptr<Person> person);

    // The filled slots, 0 to person_count() - 1.
    [[nodiscard]] std::span<const std::unique_ptr<Person>> persons() const;

private:
    std::array<std::unique_ptr<Person>, MAX_PERSONS> population;
    std::int32_t count = 0;
};

// One group of identical persons as the operator answers for it.
struct Group {
    std::int32_t size;
    std::int32_t height;
    std::int32_t age;
};

// Clears the table, then reads group after group until a group size of 0 or
// less, the end of the input, or a full table. Prompts go to `out`; what the
// operator must know about refused answers and groups goes to `err`.
void run_survey(std::istream& in, std::ostream& out, std::ostream& err, PopulationTable& population);

// One cycle of the dialogue: asks for the group size and, when it is positive,
// for the group's height and age, then stores the whole group if it fits.
// Returns the group size read, or 0 when the input ended or a question could
// not be written: either way the entry is over.
std::int32_t read_group(std::istream& in, std::ostream& out, std::ostream& err, PopulationTable& population);
