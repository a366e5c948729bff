#pragma once

// What the program writes, as the tests expect it: written out here once,
// independently of the program's own code.

#include "answers.h"

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace expected {

// How many persons the table holds. Every test that fills the table, or
// overfills it, derives its numbers from this one; CMake reads it from here
// for the end-to-end cases and the fuzzing seeds, and so does the benchmark.
inline constexpr std::int32_t TABLE_SIZE = 100;

// How long the key wait waits after the key for the terminal to be quiet:
// what comes within it belongs to the key and goes with it, and the wait
// ends once that long has passed with nothing more. In milliseconds, which
// CMake reads from here for the documents' test.
inline constexpr int QUIET_TIME_MS = 100;
inline constexpr std::chrono::milliseconds QUIET_TIME{QUIET_TIME_MS};
// On Windows, the longest the wait goes on reading what comes with the key
// (a key held down), before it ends all the same.
inline constexpr std::chrono::milliseconds LONGEST_DRAIN{1000};

// The range of the whole numbers read and stored: 32-bit signed.
inline constexpr std::int32_t LOWEST = std::numeric_limits<std::int32_t>::min();
inline constexpr std::int32_t HIGHEST = std::numeric_limits<std::int32_t>::max();

// The answers for a group of one person more than the table holds, on one
// line without its end: refused however often it comes.
inline const std::string GROUP_TOO_LARGE = answers::words(answers::Group{TABLE_SIZE + 1, 1, 1});

inline const std::string GROUP_SIZE_PROMPT = "Numero di persone:  ";
inline const std::string HEIGHT_PROMPT = "Altezza:  ";
inline const std::string AGE_PROMPT = "Eta':  ";

// The questions of one group, its size first, in the order asked: one for
// each answer of a group.
inline const auto GROUP_PROMPTS = std::to_array<std::string>({GROUP_SIZE_PROMPT, HEIGHT_PROMPT, AGE_PROMPT});
static_assert(std::tuple_size_v<decltype(GROUP_PROMPTS)> == answers::PER_GROUP, "a prompt for each answer");

// Each question of the group, and the answer typed after it on a line of its own.
inline std::vector<std::pair<std::string, std::string>> asked(const answers::Group& group)
{
    const auto typed = answers::one_per_line(group);
    std::vector<std::pair<std::string, std::string>> steps;
    for (std::size_t answer = 0; answer < answers::PER_GROUP; ++answer) {
        steps.emplace_back(GROUP_PROMPTS.at(answer), typed.at(answer));
    }
    return steps;
}

inline const std::string INVALID = "Valore non valido: inserire un numero intero.\n";
inline const std::string INCOMPLETE = "Input terminato: il gruppo incompleto non e' stato registrato.\n";
inline const std::string FULL = "Tabella piena (" + std::to_string(TABLE_SIZE) + " persone): inserimento terminato.\n";

// What could not be written to standard output, as the message names it.
inline const std::string QUESTION_NAME = "la domanda";
inline const std::string REPORT_NAME = "il rapporto";
inline const std::string HELP_NAME = "l'aiuto";
inline const std::string VERSION_NAME = "la versione";

// `what` is one of the four names above.
inline std::string unwritten(const std::string& what, const std::string& reason)
{
    return "Errore: impossibile scrivere " + what + " sull'uscita standard (" + reason + ").\n";
}

// How the warning for the arguments ignored opens: for one, and for more.
inline const std::string ONE_IGNORED = "survey: argomento ignorato:";
inline const std::string SEVERAL_IGNORED = "survey: argomenti ignorati:";

// The warning that opens as given, then names the arguments, each written
// `shown` as the operator must see it: the test says which opening it expects.
inline std::string ignored_arguments(const std::string& opening, const std::vector<std::string>& shown)
{
    std::string line = opening;
    for (const auto& argument : shown) {
        line += " '" + argument + "'";
    }
    return line + " (vedere survey --help)\n";
}

// The warning for the one argument ignored.
inline std::string ignored_argument(const std::string& shown)
{
    return ignored_arguments(ONE_IGNORED, {shown});
}

inline std::string read_failure(const std::string& reason)
{
    return "Errore: impossibile leggere l'ingresso standard (" + reason + ").\n";
}

inline std::string refused(std::int32_t room_left)
{
    return "Gruppo troppo numeroso, non registrato (posti liberi: " + std::to_string(room_left) + ").\n";
}

// The prompt of the question at `question` of a group.
inline const std::string& prompt(answers::Question question)
{
    return GROUP_PROMPTS.at(question);
}

// The prompts of a group's questions from its first, the size, up to the one
// at `last`: prompts_through(HEIGHT) is the size's and the height's.
inline std::string prompts_through(answers::Question last)
{
    std::string text;
    for (std::size_t question = 0; question <= last; ++question) {
        text += GROUP_PROMPTS.at(question);
    }
    return text;
}

// The prompts of a group's questions from the one at `first` to its last.
inline std::string prompts_from(answers::Question first)
{
    std::string text;
    for (std::size_t question = first; question < GROUP_PROMPTS.size(); ++question) {
        text += GROUP_PROMPTS.at(question);
    }
    return text;
}

// The prompts of `groups` groups whose every answer was taken, then `ending`
// (the prompts of what came next): asked_for(1, GROUP_SIZE_PROMPT) is one
// group's questions and the next group size's.
inline std::string asked_for(int groups, const std::string& ending = "")
{
    std::string text;
    for (int group = 0; group < groups; ++group) {
        text += prompts_from(answers::SIZE);
    }
    return text + ending;
}

inline const std::string REPORT_HEADING = "\n\nStatistiche sulla popolazione ----------------------------\n";
inline const std::string REPORT_CLOSING_RULE = std::string(57, '-') + "\n";
inline const std::string REPORT_OF_NOBODY = REPORT_HEADING + "Nessuna persona inserita.\n" + REPORT_CLOSING_RULE;

// The text with every line end CR LF, as a terminal shows it and as a
// Windows text stream writes it.
inline std::string crlf_line_ends(const std::string& text)
{
    std::string with_crlf;
    for (const char c : text) {
        with_crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    }
    return with_crlf;
}

// The report of six figures, as written: the largest, smallest and mean age,
// then the same of the height. A list of figures one short or one long does
// not build, where an array would take a short one and leave figures empty.
template <std::size_t FIGURES>
std::string report(const std::string (&figures)[FIGURES])
{
    const std::array<std::string, 6> labels{
        "Eta' massima della popolazione:   ",   "Eta' minima della popolazione:   ",
        "Eta' media della popolazione:   ",     "Altezza massima della popolazione:   ",
        "Altezza minima della popolazione:   ", "Altezza media della popolazione:   "};
    static_assert(FIGURES == std::tuple_size_v<decltype(labels)>, "a figure for each line of the report");
    const auto shown = std::to_array(figures);
    std::string text = REPORT_HEADING;
    for (std::size_t line = 0; line < labels.size(); ++line) {
        text += labels.at(line) + shown.at(line) + "\n";
    }
    return text + REPORT_CLOSING_RULE;
}

// The report when everybody has the same height and age.
inline std::string report_of_one_kind(std::int32_t height, std::int32_t age)
{
    const auto h = std::to_string(height);
    const auto a = std::to_string(age);
    return report({a, a, a, h, h, h});
}

// The report of the persons of `group` alone, or of any number of its likes.
inline std::string report_of_one_kind(const answers::Group& group)
{
    return report_of_one_kind(group.height, group.age);
}

} // namespace expected
