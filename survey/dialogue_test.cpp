#include "answers.h"
#include "case_names.h"
#include "dialogue.h"
#include "expected_texts.h"
#include "same_text.h"
#include "test_output.h"

#include <gtest/gtest.h>

#include <array>
#include <sstream>
#include <string>
#include <vector>

namespace {

using support::PrintTo;

using answers::AGE;
using answers::END;
using answers::HEIGHT;
using expected::asked_for;
using expected::FULL;
using expected::HIGHEST;
using expected::INCOMPLETE;
using expected::INVALID;
using expected::LOWEST;
using expected::prompt;
using expected::prompts_from;
using expected::prompts_through;
using expected::refused;
using expected::TABLE_SIZE;

const std::string& SIZE_PROMPT = expected::GROUP_SIZE_PROMPT;

// Two groups that fill the table exactly between them.
constexpr std::int32_t MOST_OF_THE_TABLE = TABLE_SIZE * 3 / 5;
const std::vector<answers::Group> FILLING_GROUPS{{MOST_OF_THE_TABLE, 170, 30},
                                                 {TABLE_SIZE - MOST_OF_THE_TABLE, 150, 10}};

const std::vector<answers::Group> WORKED_EXAMPLE{{3, 170, 30}, {1, 180, 50}};

struct Dialogue {
    std::string out;
    std::string err;
    PopulationTable population;
};

Dialogue run(const std::string& input)
{
    std::istringstream in(input);
    Dialogue dialogue;
    support::TestOutput out;
    support::TestOutput err;
    run_survey(in, out, err, dialogue.population);
    dialogue.out = out.str();
    dialogue.err = err.str();
    return dialogue;
}

void expect_groups(const PopulationTable& population, const std::vector<answers::Group>& groups)
{
    const auto persons = population.persons();
    std::size_t slot = 0;
    for (const auto& group : groups) {
        // Every answer about the group's persons named: one added to the
        // group breaks this binding until its record is checked here too.
        const auto& [size, height, age] = group;
        for (int member = 0; member < size; ++member, ++slot) {
            ASSERT_LT(slot, persons.size());
            ASSERT_NE(persons[slot], nullptr) << "slot " << slot;
            EXPECT_EQ(persons[slot]->get_height(), height) << "slot " << slot;
            EXPECT_EQ(persons[slot]->get_age(), age) << "slot " << slot;
        }
    }
    EXPECT_EQ(static_cast<std::size_t>(population.person_count()), slot);
    EXPECT_EQ(persons.size(), slot);
}

struct Case {
    const char* name;
    std::string input;
    std::vector<answers::Group> stored;
    std::string out;
    std::string err;
};

class Survey : public testing::TestWithParam<Case> {};

TEST_P(Survey, StoresTheGroupsAndWritesThePrompts)
{
    const auto& expected = GetParam();
    const auto dialogue = run(expected.input);
    expect_groups(dialogue.population, expected.stored);
    EXPECT_TRUE(support::same_text(dialogue.out, expected.out));
    EXPECT_TRUE(support::same_text(dialogue.err, expected.err));
}

// The rows of the table are laid out by hand, one a line where they fit.
// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Dialogue, Survey,
    testing::Values(
        Case{"WorkedExample", answers::line_per_answer(WORKED_EXAMPLE) + END, WORKED_EXAMPLE,
             asked_for(2, SIZE_PROMPT), ""},
        Case{"ZeroAtOnce", END, {}, SIZE_PROMPT, ""},
        Case{"NegativeSizeEndsLikeZero", "-2\n170\n30\n", {}, SIZE_PROMPT, ""},
        Case{"GroupOfOne", answers::line_per_answer({{1, 160, 20}}) + END, {{1, 160, 20}}, asked_for(1, SIZE_PROMPT),
             ""},
        Case{"AnswersOnOneLine", answers::on_one_line({{2, 175, 40}}), {{2, 175, 40}}, asked_for(1, SIZE_PROMPT), ""},
        Case{"ZeroAndNegativeValuesAreStored", answers::line_per_answer({{2, 0, -1}}) + END, {{2, 0, -1}},
             asked_for(1, SIZE_PROMPT), ""},
        Case{"Extremes", answers::words({1, HIGHEST, LOWEST}) + " 0", {{1, HIGHEST, LOWEST}}, asked_for(1, SIZE_PROMPT),
             ""},
        // Formatted extraction stops before the first character that cannot
        // continue the number: "17x" gives 17 and leaves "x" to the next read.
        Case{"TrailingLettersAreTheNextAnswer", "1\n17x\n20\n0\n", {{1, 17, 20}},
             prompts_through(AGE) + prompt(AGE) + SIZE_PROMPT, INVALID},
        Case{"LettersAreRefusedWithTheRestOfTheLine", "abc 5 6\n1\n160\nx 9\n30\n0\n", {{1, 160, 30}},
             SIZE_PROMPT + prompts_through(AGE) + prompt(AGE) + SIZE_PROMPT, INVALID + INVALID},
        Case{"OutOfRangeIsRefused", "2147483648\n-2147483649\n1\n99999999999999999999\n150\n40\n0\n",
             {{1, 150, 40}}, SIZE_PROMPT + SIZE_PROMPT + prompts_through(HEIGHT) + prompts_from(HEIGHT) + SIZE_PROMPT,
             INVALID + INVALID + INVALID},
        // The input ends after the group, between two groups.
        Case{"LoneSignIsRefused", "- 1\n" + answers::line_per_answer({{1, 2, 0}}), {{1, 2, 0}},
             SIZE_PROMPT + asked_for(1, SIZE_PROMPT), INVALID},
        Case{"EndOfInputBetweenGroups", answers::words({2, 170, 30}), {{2, 170, 30}}, asked_for(1, SIZE_PROMPT), ""},
        Case{"EndOfInputBeforeTheHeight", answers::words({2, 170, 30}) + " 4", {{2, 170, 30}},
             asked_for(1, prompts_through(HEIGHT)), INCOMPLETE},
        Case{"EndOfInputBeforeTheAge", "4 180", {}, prompts_through(AGE), INCOMPLETE},
        Case{"EndOfInputAfterARefusedAnswer", "3 170 oops", {}, prompts_through(AGE) + prompt(AGE),
             INVALID + INCOMPLETE},
        Case{"EmptyInput", "", {}, SIZE_PROMPT, ""},
        // A bad answer is refused also as the very last thing in the input.
        Case{"OutOfRangeAtTheEnd", "5000000000", {}, SIZE_PROMPT + SIZE_PROMPT, INVALID},
        Case{"OutOfRangeAgeAtTheEnd", "1\n170\n2147483648", {}, prompts_through(AGE) + prompt(AGE),
             INVALID + INCOMPLETE},
        Case{"LoneSignAtTheEnd", "-", {}, SIZE_PROMPT + SIZE_PROMPT, INVALID},
        Case{"LoneSignAfterBlanksAtTheEnd", answers::lines({{1, 170, 30}}) + "  +", {{1, 170, 30}},
             asked_for(1, SIZE_PROMPT + SIZE_PROMPT), INVALID},
        // With one place left, a group of two is refused and one of one fills it.
        Case{"GroupTooLargeIsRefusedWhole", answers::session({{TABLE_SIZE - 1, 1, 2}, {2, 3, 4}, {1, 5, 6}}),
             {{TABLE_SIZE - 1, 1, 2}, {1, 5, 6}}, asked_for(3), refused(1) + FULL},
        Case{"FullTableEndsWithoutAnotherPrompt", answers::session(FILLING_GROUPS), FILLING_GROUPS, asked_for(2), FULL},
        Case{"OneGroupFillsTheTable", answers::lines({{TABLE_SIZE, 1, 1}}), {{TABLE_SIZE, 1, 1}}, asked_for(1), FULL},
        Case{"HugeGroupIsRefused", answers::session({{HIGHEST, 1, 1}, {TABLE_SIZE + 1, 1, 1}}), {},
             asked_for(2, SIZE_PROMPT), refused(TABLE_SIZE) + refused(TABLE_SIZE)}),
    [](const auto& test) { return test.param.name; });
// clang-format on

// A refused answer drops the rest of its line up to a lone CR as up to an LF,
// and CR LF is one line end: no good answer after it goes with it.
const std::string CR = "\r";
const std::string CRLF = "\r\n";
const std::vector<answers::Group> TWO_GROUPS{{3, 170, 30}, {1, 180, 50}};

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    LineEnds, Survey,
    testing::Values(
        Case{"RefusedAtTheStartOfLinesEndedByCR", "abc" + CR + answers::session_with_line_ends(TWO_GROUPS, CR),
             TWO_GROUPS, SIZE_PROMPT + asked_for(2, SIZE_PROMPT), INVALID},
        Case{"RefusedAtTheStartOfLinesEndedByCRLF", "abc" + CRLF + answers::session_with_line_ends(TWO_GROUPS, CRLF),
             TWO_GROUPS, SIZE_PROMPT + asked_for(2, SIZE_PROMPT), INVALID},
        Case{"RefusedWordsWithinLinesEndedByCR", "3 x y" + CR + "170 30" + CR + "1 180 z" + CR + "50" + CR + "0" + CR,
             TWO_GROUPS,
             prompts_through(HEIGHT) + prompts_from(HEIGHT) + prompts_through(AGE) + prompts_from(AGE) + SIZE_PROMPT,
             INVALID + INVALID},
        Case{"RefusedBeforeEmptyLinesEndedByCR", "abc" + CR + CR + CRLF + answers::session_with_line_ends(TWO_GROUPS, CR),
             TWO_GROUPS, SIZE_PROMPT + asked_for(2, SIZE_PROMPT), INVALID},
        Case{"RefusedAtTheEndAfterACR", answers::words(TWO_GROUPS[0]) + CR + "abc", {TWO_GROUPS[0]},
             asked_for(1, SIZE_PROMPT + SIZE_PROMPT), INVALID}),
    [](const auto& test) { return test.param.name; });
// clang-format on

TEST(Dialogue, RunSurveyStartsFromAnEmptyTable)
{
    PopulationTable population;
    population.append(std::make_unique<Person>());
    std::istringstream in(answers::on_one_line({answers::ONE_PERSON}));
    support::TestOutput out;
    support::TestOutput err;
    run_survey(in, out, err, population);
    expect_groups(population, {answers::ONE_PERSON});
}

// Output with room for so many bytes, as a full disk has: a write past them
// fails.
class LimitedOutput : public std::streambuf {
public:
    explicit LimitedOutput(std::size_t bytes) : room(bytes) {}
    std::string written;

protected:
    int_type overflow(int_type c) override
    {
        if (traits_type::eq_int_type(c, traits_type::eof()) || written.size() == room) {
            return traits_type::eof();
        }
        written += traits_type::to_char_type(c);
        return c;
    }

private:
    std::size_t room;
};

struct Unwritable {
    const char* name;
    std::size_t room;
    std::vector<answers::Group> stored;
};

class UnwritablePrompt : public testing::TestWithParam<Unwritable> {};

// Once a question cannot be shown (a closed pipe, a full disk), nobody can
// answer it: the entry stops without reading on, and the input has not
// ended, so no group is said to be incomplete.
TEST_P(UnwritablePrompt, EndsTheEntryWithNothingSaid)
{
    std::istringstream in(answers::session({answers::ONE_PERSON}));
    LimitedOutput limited(GetParam().room);
    std::ostream out(&limited);
    support::TestOutput err;
    PopulationTable population;
    run_survey(in, out, err, population);
    expect_groups(population, GetParam().stored);
    EXPECT_EQ(err.str(), "");
    EXPECT_EQ(limited.written, asked_for(1, SIZE_PROMPT).substr(0, GetParam().room));
}

// The rows of the table are laid out by hand, one a line where they fit.
// clang-format off
INSTANTIATE_TEST_SUITE_P(Dialogue, UnwritablePrompt,
                         testing::Values(Unwritable{"NoRoomAtAll", 0, {}},
                                         Unwritable{"RoomForTheGroupSizeOnly", SIZE_PROMPT.size(), {}},
                                         Unwritable{"RoomForOneGroup", asked_for(1).size(),
                                                    {answers::ONE_PERSON}}),
                         [](const auto& test) { return test.param.name; });
// clang-format on

TEST(Dialogue, ReadGroupReturnsTheSizeReadOrZeroAtTheEnd)
{
    std::istringstream in(answers::words({2, 170, 30}) + " -4 5 1");
    support::TestOutput out;
    support::TestOutput err;
    PopulationTable population;
    EXPECT_EQ(read_group(in, out, err, population), 2);
    EXPECT_EQ(population.person_count(), 2);
    EXPECT_EQ(read_group(in, out, err, population), -4);
    EXPECT_EQ(read_group(in, out, err, population), 0);
    EXPECT_EQ(read_group(in, out, err, population), 0);
    EXPECT_EQ(population.person_count(), 2);
}

// Output that becomes visible only when it is flushed, as on a console; up
// to the bound of every test's output.
class ConsoleOutput : public std::streambuf {
public:
    ConsoleOutput() { setp(buffer.begin(), buffer.end()); }
    std::string visible;

protected:
    int sync() override
    {
        if (visible.size() > support::OUTPUT_BOUND) {
            support::fail_past_the_bound(support::OUTPUT_BOUND);
            return -1;
        }
        visible.append(pbase(), pptr());
        setp(buffer.begin(), buffer.end());
        return 0;
    }
    int_type overflow(int_type c) override
    {
        if (sync() != 0) {
            return traits_type::eof();
        }
        if (!traits_type::eq_int_type(c, traits_type::eof())) {
            sputc(traits_type::to_char_type(c));
        }
        return traits_type::not_eof(c);
    }

private:
    std::array<char, 256> buffer{};
};

// Answers delivered one line at a time, as a terminal does, noting what the
// operator could see on the console at every read.
class OperatorAnswers : public std::streambuf {
public:
    OperatorAnswers(const ConsoleOutput& shown, std::string answers) : console(shown), pending(std::move(answers)) {}
    std::vector<std::string> visible_at_reads;

protected:
    int_type underflow() override
    {
        if (next == pending.size()) {
            return traits_type::eof();
        }
        visible_at_reads.push_back(console.visible);
        const auto end = pending.find('\n', next) + 1;
        line = pending.substr(next, end - next);
        next = end;
        setg(line.data(), line.data(), line.data() + line.size());
        return traits_type::to_int_type(line.front());
    }

private:
    const ConsoleOutput& console;
    std::string pending;
    std::string line;
    std::size_t next = 0;
};

TEST(Dialogue, EachPromptIsVisibleBeforeItsAnswerIsRead)
{
    ConsoleOutput console;
    std::ostream out(&console);
    auto steps = expected::asked(answers::ONE_PERSON);
    steps.emplace_back(SIZE_PROMPT, END);
    std::string typed;
    std::string shown;
    std::vector<std::string> visible_at_reads;
    for (const auto& [question, answer] : steps) {
        typed += answer;
        shown += question;
        visible_at_reads.push_back(shown);
    }
    OperatorAnswers answers(console, typed);
    std::istream in(&answers);
    support::TestOutput err;
    PopulationTable population;
    run_survey(in, out, err, population);
    EXPECT_EQ(answers.visible_at_reads, visible_at_reads);
}

} // namespace
