#include "command_line.h"

#include <ostream>
#include <string>
#include <string_view>

namespace {

constexpr int USAGE_ERROR = 2;

// What was asked for is written, or the run fails.
int written(std::ostream& out)
{
    return out.flush() ? 0 : 1;
}

constexpr std::string_view USAGE = "Uso: survey [--help | --version]\n"
                                   "\n"
                                   "Chiede, gruppo per gruppo, quante persone hanno la stessa altezza e la\n"
                                   "stessa eta', poi scrive l'eta' e l'altezza massima, minima e media di\n"
                                   "tutte le persone inserite (al piu' 100). Le risposte sono numeri interi\n"
                                   "letti dall'ingresso standard; un numero di persone pari a 0 termina\n"
                                   "l'inserimento. Alla fine attende un tasto sul terminale.\n"
                                   "\n"
                                   "  -h, --help     mostra questo aiuto ed esce\n"
                                   "      --version  mostra la versione ed esce\n";

} // namespace

// out, then err: the order of every function here that takes both.
// NOLINTNEXTLINE(bugprone-easily-swappable-parameters)
std::optional<int> answer_arguments(std::span<const char* const> arguments, std::ostream& out, std::ostream& err)
{
    if (arguments.empty()) {
        return std::nullopt;
    }
    const std::string_view first = arguments[0];
    const bool help = first == "--help" || first == "-h";
    const bool version = first == "--version";
    if ((help || version) && arguments.size() == 1) {
        out << (help ? USAGE : "survey " SURVEY_VERSION "\n");
        return written(out);
    }
    const std::string_view refused = help || version ? arguments[1] : first;
    err << "survey: argomento non valido: '" + std::string(refused) + "' (vedere survey --help)\n";
    return USAGE_ERROR;
}
