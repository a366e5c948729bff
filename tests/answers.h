#pragma once

// The answers the tests feed the program, made in one place: a group is its
// size and one value for each question asked about its persons, in the order
// the program asks them. A question added to the program is a member added to
// Group here; every group written without a value for it then stops building,
// and so does every text made of groups below.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace answers {

// How many answers one group takes: its size, then one for each question.
inline constexpr std::size_t PER_GROUP = 3;

// Where each answer stands among those of a group, as in_order() gives them:
// the tests name a question by its place, and the prompts and answers at that
// place follow from the tables below.
enum Question : std::size_t { SIZE, HEIGHT, AGE };
// The last question asked about a group's persons.
inline constexpr Question LAST = AGE;
static_assert(LAST + 1 == PER_GROUP, "a place for each answer of a group");

struct Group {
    // The values in the order asked, as the operator types them and a row of
    // a test's table reads.
    // NOLINTNEXTLINE(bugprone-easily-swappable-parameters)
    constexpr Group(std::int32_t persons, std::int32_t height_of_each, std::int32_t age_of_each)
        : size(persons), height(height_of_each), age(age_of_each)
    {}

    std::int32_t size;
    std::int32_t height;
    std::int32_t age;
};

// The group's answers in the order asked. One name for each member: a member
// added to Group breaks this binding until it is named here too.
constexpr std::array<std::int32_t, PER_GROUP> in_order(const Group& group)
{
    const auto& [size, height, age] = group;
    return {size, height, age};
}

// The group the tests use where any group will do.
inline constexpr Group ONE_PERSON{1, 170, 30};

// The group size that ends the entry, as typed on a line of its own.
inline const std::string END = "0\n";

// `times` groups alike.
inline std::vector<Group> alike(const Group& group, std::int32_t times)
{
    return std::vector<Group>(static_cast<std::size_t>(times), group);
}

// The group's answers on one line, between blanks: "1 170 30".
inline std::string words(const Group& group)
{
    std::string line;
    for (const auto value : in_order(group)) {
        line += (line.empty() ? "" : " ") + std::to_string(value);
    }
    return line;
}

// Each group's answers on a line of its own, with no end of the entry after them.
inline std::string lines(const std::vector<Group>& groups)
{
    std::string text;
    for (const auto& group : groups) {
        text += words(group) + "\n";
    }
    return text;
}

// Each group on a line of its own, then the end of the entry.
inline std::string session(const std::vector<Group>& groups)
{
    return lines(groups) + END;
}

// As session(), each line ended by `line_end` in place of LF: "1 170 30\r0\r"
// for lines ended by CR, as answers typed ahead come while a shell's line
// editor has the terminal.
inline std::string session_with_line_ends(const std::vector<Group>& groups, const std::string& line_end)
{
    std::string text;
    for (const auto& group : groups) {
        text += words(group) + line_end;
    }
    return text + END.substr(0, END.find('\n')) + line_end;
}

// Every answer of the groups and the end of the entry on one line: "1 170 30 0\n".
inline std::string on_one_line(const std::vector<Group>& groups)
{
    std::string line;
    for (const auto& group : groups) {
        line += words(group) + " ";
    }
    return line + END;
}

// Each answer of the group on a line of its own, as typed after each question.
inline std::vector<std::string> one_per_line(const Group& group)
{
    const auto values = in_order(group);
    std::vector<std::string> typed(values.size());
    std::transform(values.begin(), values.end(), typed.begin(),
                   [](std::int32_t value) { return std::to_string(value) + "\n"; });
    return typed;
}

// Every answer of the groups on a line of its own, with no end of the entry
// after them: "1\n170\n30\n".
inline std::string line_per_answer(const std::vector<Group>& groups)
{
    std::string text;
    for (const auto& group : groups) {
        for (const auto& answer : one_per_line(group)) {
            text += answer;
        }
    }
    return text;
}

} // namespace answers
