#include "dialogue.h"
#include "texts.h"

#include <cassert>
#include <istream>
#include <ostream>
#include <string>
#include <string_view>

void PopulationTable::clear()
{
    for (auto& slot : population) {
        slot.reset();
    }
    count = 0;
}

Person& PopulationTable::append(std::unique_ptr<Person> person)
{
    assert(room_left() > 0);
    auto& slot = population[static_cast<std::size_t>(count)];
    slot = std::move(person);
    ++count;
    return *slot;
}

std::span<const std::unique_ptr<Person>> PopulationTable::persons() const
{
    return std::span(population).first(static_cast<std::size_t>(count));
}

namespace {

// The streams of the dialogue: answers, prompts, and what the operator must
// be told about refused answers and groups.
struct Streams {
    std::istream& in;
    std::ostream& out;
    std::ostream& err;
};

// A message for the operator, one whole line handed over at once, so that it
// reaches standard error in one write that no other writer can tear.
void say(std::ostream& err, std::string_view line)
{
    err << line;
}

// What came of one question.
struct Answer {
    enum class Outcome {
        number, // the answer, in `value`
        input_ended, // before a whole number came
        prompt_unwritten, // nobody could see the question, so nothing was read
    };
    Outcome outcome;
    std::int32_t value = 0;
};

// Drops what is left of the line of a refused answer, and its end: a line
// feed, or a carriage return, as answers typed ahead reach the program while
// a shell's line editor has the terminal (it turns the translation of CR to
// LF off meanwhile), and as a file written so has them. Nothing is read past
// the first of the two, which at a terminal would wait for the next line: of
// a CR LF the LF is left, and the next answer's skip of white space takes it.
void drop_rest_of_line(std::istream& in)
{
    using Traits = std::istream::traits_type;
    std::streambuf& buffer = *in.rdbuf();
    for (;;) {
        const auto next = buffer.sbumpc();
        if (Traits::eq_int_type(next, Traits::eof())) {
            in.setstate(std::ios::eofbit);
            return;
        }
        if (const char byte = Traits::to_char_type(next); byte == '\n' || byte == '\r') {
            return;
        }
    }
}

// Writes the prompt and reads one whole number, asking again after an answer
// that is not one (the rest of its line is dropped with it), also when it is
// the last thing in the input.
Answer ask(const Streams& streams, std::string_view prompt)
{
    for (;;) {
        if (!(streams.out << prompt << std::flush)) {
            return {Answer::Outcome::prompt_unwritten};
        }
        streams.in >> std::ws;
        if (!streams.in || streams.in.eof()) {
            return {Answer::Outcome::input_ended};
        }
        std::int32_t value = 0;
        if (streams.in >> value) {
            return {Answer::Outcome::number, value};
        }
        say(streams.err, texts::INVALID_ANSWER);
        streams.in.clear();
        drop_rest_of_line(streams.in);
    }
}

void store_group(PopulationTable& population, const Group& group)
{
    Person& first = population.append(std::make_unique<Person>());
    first.set_age(group.age);
    first.set_height(group.height);
    for (std::int32_t member = 1; member < group.size; ++member) {
        population.append(first.duplicate());
    }
}

} // namespace

// The table is filled through store_group, which cppcheck does not follow.
// cppcheck-suppress constParameter
std::int32_t read_group(std::istream& in, std::ostream& out, std::ostream& err, PopulationTable& population)
{
    const Streams streams{in, out, err};
    const auto group_size = ask(streams, texts::GROUP_SIZE_PROMPT);
    if (group_size.outcome != Answer::Outcome::number) {
        return 0;
    }
    if (group_size.value <= 0) {
        return group_size.value;
    }
    const auto height = ask(streams, texts::HEIGHT_PROMPT);
    const auto age = height.outcome == Answer::Outcome::number ? ask(streams, texts::AGE_PROMPT) : height;
    if (age.outcome == Answer::Outcome::input_ended) {
        say(err, texts::INCOMPLETE_GROUP);
    }
    if (age.outcome != Answer::Outcome::number) {
        return 0;
    }
    const Group group{.size = group_size.value, .height = height.value, .age = age.value};
    if (group.size > population.room_left()) {
        say(err, texts::group_refused(population.room_left()));
    } else {
        store_group(population, group);
    }
    return group.size;
}

void run_survey(std::istream& in, std::ostream& out, std::ostream& err, PopulationTable& population)
{
    population.clear();
    while (read_group(in, out, err, population) > 0) {
        if (population.room_left() == 0) {
            say(err, texts::table_full(MAX_PERSONS));
            return;
        }
    }
}
