#pragma once

// What the program writes, as the tests expect it: written out here once,
// independently of the program's own code.

#include <cstdint>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace expected {

inline const std::string GROUP_SIZE_PROMPT = "Numero di persone:  ";
inline const std::string HEIGHT_PROMPT = "Altezza:  ";
inline const std::string AGE_PROMPT = "Eta':  ";

inline const std::string INVALID = "Valore non valido: inserire un numero intero.\n";
inline const std::string INCOMPLETE = "Input terminato: il gruppo incompleto non e' stato registrato.\n";
inline const std::string FULL = "Tabella piena (100 persone): inserimento terminato.\n";

// What could not be written to standard output: "la domanda", "il rapporto",
// "l'aiuto", "la versione".
inline std::string unwritten(const std::string& what, const std::string& reason)
{
    return "Errore: impossibile scrivere " + what + " sull'uscita standard (" + reason + ").\n";
}

// The warning for the one argument ignored, written `shown` as the operator
// must see it.
inline std::string ignored_argument(const std::string& shown)
{
    return "survey: argomento ignorato: '" + shown + "' (vedere survey --help)\n";
}

// The warning for several arguments ignored, each one printable ASCII.
inline std::string ignored_arguments(const std::vector<std::string>& arguments)
{
    if (arguments.size() == 1) {
        return ignored_argument(arguments.front());
    }
    std::string line = "survey: argomenti ignorati:";
    for (const auto& argument : arguments) {
        line += " '" + argument + "'";
    }
    return line + " (vedere survey --help)\n";
}

inline std::string read_failure(const std::string& reason)
{
    return "Errore: impossibile leggere l'ingresso standard (" + reason + ").\n";
}

inline std::string refused(std::int32_t room_left)
{
    return "Gruppo troppo numeroso, non registrato (posti liberi: " + std::to_string(room_left) + ").\n";
}

// The prompts written, one word each, separated by blanks: "size" for the
// group size, "height" and "age"; any other word is a mistake in the test.
inline std::string prompts(std::string_view names)
{
    std::string text;
    std::istringstream words{std::string(names)};
    for (std::string name; words >> name;) {
        if (name == "size") {
            text += GROUP_SIZE_PROMPT;
        } else if (name == "height") {
            text += HEIGHT_PROMPT;
        } else if (name == "age") {
            text += AGE_PROMPT;
        } else {
            throw std::invalid_argument("no such prompt: " + name);
        }
    }
    return text;
}

inline const std::string REPORT_HEADING = "\n\nStatistiche sulla popolazione ----------------------------\n";
inline const std::string REPORT_CLOSING_RULE = std::string(57, '-') + "\n";
inline const std::string REPORT_OF_NOBODY = REPORT_HEADING + "Nessuna persona inserita.\n" + REPORT_CLOSING_RULE;

// The report when everybody has the same height and age.
inline std::string report_of_one_kind(std::int32_t height, std::int32_t age)
{
    const auto h = std::to_string(height);
    const auto a = std::to_string(age);
    return REPORT_HEADING + "Eta' massima della popolazione:   " + a + "\nEta' minima della popolazione:   " + a +
           "\nEta' media della popolazione:   " + a + "\nAltezza massima della popolazione:   " + h +
           "\nAltezza minima della popolazione:   " + h + "\nAltezza media della popolazione:   " + h + "\n" +
           REPORT_CLOSING_RULE;
}

} // namespace expected
