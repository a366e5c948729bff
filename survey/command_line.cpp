#include "command_line.h"

#include <algorithm>
#include <array>

namespace {

// Windows programs answer "/?" as well, as the system's own commands do.
#ifdef _WIN32
constexpr std::array<std::string_view, 3> HELP_OPTIONS{"--help", "-h", "/?"};
#else
constexpr std::array<std::string_view, 2> HELP_OPTIONS{"--help", "-h"};
#endif
constexpr std::string_view VERSION_OPTION = "--version";

constexpr std::string_view USAGE = "Uso: survey [--help | --version]\n"
                                   "\n"
                                   "Chiede, gruppo per gruppo, quante persone hanno la stessa altezza e la\n"
                                   "stessa eta', poi scrive l'eta' e l'altezza massima, minima e media di\n"
                                   "tutte le persone inserite (al piu' 100). Le risposte sono numeri interi\n"
                                   "letti dall'ingresso standard; un numero di persone pari a 0 o minore\n"
                                   "termina l'inserimento. Alla fine attende un tasto sul terminale.\n"
#ifdef _WIN32
                                   "Alla console le risposte finiscono anche con Ctrl-Z seguito da Invio.\n"
                                   "\n"
                                   "  -h, --help, /?  mostra questo aiuto ed esce\n"
                                   "      --version   mostra la versione ed esce\n"
#else
                                   "\n"
                                   "  -h, --help     mostra questo aiuto ed esce\n"
                                   "      --version  mostra la versione ed esce\n"
#endif
                                   "\n"
                                   "Ogni altro argomento e' ignorato, con un avviso sull'errore standard.\n"
#ifdef _WIN32
                                   "\n"
                                   "Stato di uscita: 0 se tutto e' andato bene; 1 se l'ingresso standard\n"
                                   "non si e' potuto leggere o l'uscita standard scrivere; un altro, dato\n"
                                   "dal sistema, se il programma e' stato interrotto (Ctrl-C, Ctrl-Interr,\n"
                                   "chiusura della finestra).\n"
#endif
    ;

bool is_help(std::string_view argument)
{
    return std::find(HELP_OPTIONS.begin(), HELP_OPTIONS.end(), argument) != HELP_OPTIONS.end();
}

std::string shown_safely(std::string_view argument)
{
    constexpr std::string_view HEX_DIGITS = "0123456789abcdef";
    std::string shown;
    for (const char character : argument) {
        const auto byte = static_cast<unsigned char>(character);
        if (character == '\\') {
            shown += "\\\\";
        } else if (byte >= ' ' && byte <= '~') {
            shown += character;
        } else {
            shown += "\\x";
            shown += HEX_DIGITS[byte >> 4U];
            shown += HEX_DIGITS[byte & 0xFU];
        }
    }
    return shown;
}

} // namespace

CommandLine read_command_line(std::span<const std::string> arguments)
{
    const std::vector<std::string_view> given(arguments.begin(), arguments.end());
    if (std::any_of(given.begin(), given.end(), is_help)) {
        return {.request = CommandLine::Request::help, .ignored = {}};
    }
    if (std::find(given.begin(), given.end(), VERSION_OPTION) != given.end()) {
        return {.request = CommandLine::Request::version, .ignored = {}};
    }
    return {.request = CommandLine::Request::survey, .ignored = {given.begin(), given.end()}};
}

std::string_view usage_text()
{
    return USAGE;
}

std::string version_text()
{
    return "survey " SURVEY_VERSION "\n";
}

std::string ignored_arguments_warning(const std::vector<std::string>& ignored)
{
    std::string line = ignored.size() == 1 ? "survey: argomento ignorato:" : "survey: argomenti ignorati:";
    for (const auto& argument : ignored) {
        line += " '" + shown_safely(argument) + "'";
    }
    return line + " (vedere survey --help)\n";
}
