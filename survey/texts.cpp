/*
 * Holds the Italian wording of the dialogue, the report, the messages and the command-line
 * answers. Fixed texts are constants; those that carry a number, a reason or arguments are built
 * by functions, which return a new string and write nothing themselves. Messages bring their own
 * final newline, while prompts, labels and the report's other lines have none: a prompt leaves the
 * cursor on its line, and the report code ends its own lines.
 */
#include "texts.h"

#include "about.h"

namespace texts {

const std::string_view GROUP_SIZE_PROMPT = "Numero di persone:  ";
const std::string_view HEIGHT_PROMPT = "Altezza:  ";
const std::string_view AGE_PROMPT = "Eta':  ";

const std::string_view REPORT_HEADING = "Statistiche sulla popolazione ----------------------------";
// The spaces after the colon are part of the label, since the report writes the value straight
// after it.
const std::string_view MAX_AGE_LABEL = "Eta' massima della popolazione:   ";
const std::string_view MIN_AGE_LABEL = "Eta' minima della popolazione:   ";
const std::string_view MEAN_AGE_LABEL = "Eta' media della popolazione:   ";
const std::string_view MAX_HEIGHT_LABEL = "Altezza massima della popolazione:   ";
const std::string_view MIN_HEIGHT_LABEL = "Altezza minima della popolazione:   ";
const std::string_view MEAN_HEIGHT_LABEL = "Altezza media della popolazione:   ";
const std::string_view NOBODY_ENTERED = "Nessuna persona inserita.";
const std::string_view CLOSING_RULE = "---------------------------------------------------------";

const std::string_view INVALID_ANSWER = "Valore non valido: inserire un numero intero.\n";
const std::string_view INCOMPLETE_GROUP = "Input terminato: il gruppo incompleto non e' stato registrato.\n";

// With 3 places left the message ends in "(posti liberi: 3).", the number being written as plain
// digits whatever the stream's format settings.
std::string group_refused(std::int32_t room_left)
{
    return "Gruppo troppo numeroso, non registrato (posti liberi: " + std::to_string(room_left) + ").\n";
}

std::string table_full(std::int32_t table_size)
{
    return "Tabella piena (" + std::to_string(table_size) + " persone): inserimento terminato.\n";
}

std::string input_unreadable(std::string_view reason)
{
    return "Errore: impossibile leggere l'ingresso standard (" + std::string(reason) + ").\n";
}

// Both views are copied into strings because a string and a string_view cannot be joined with +
// here. The first is one of the names below, the second the system's reason.
std::string output_unwritten(std::string_view what, std::string_view reason)
{
    return "Errore: impossibile scrivere " + std::string(what) + " sull'uscita standard (" + std::string(reason) +
           ").\n";
}

// Each name includes its article, as it goes into the middle of a sentence: "impossibile scrivere
// la domanda sull'uscita standard".
const std::string_view QUESTION_NAME = "la domanda";
const std::string_view REPORT_NAME = "il rapporto";
const std::string_view HELP_NAME = "l'aiuto";
const std::string_view VERSION_NAME = "la versione";

std::string usage(std::int32_t table_size)
{
    // Adjacent literals are joined by the compiler, so the platform branches add lines without a
    // +. Everything after the number is a single literal, and the address macros must therefore
    // expand to string literals.
    return "Uso: survey [--help | --version]\n"
           "\n"
           "Chiede, gruppo per gruppo, quante persone hanno la stessa altezza e la\n"
           "stessa eta', poi scrive l'eta' e l'altezza massima, minima e media di\n"
           "tutte le persone inserite (al piu' " +
           std::to_string(table_size) +
           "). Le risposte sono numeri interi\n"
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
           "\n"
           "Segnalare i difetti a: <" SURVEY_BUG_REPORTS ">\n"
           "Pagina di survey: <" SURVEY_HOME_PAGE ">\n";
}

std::string version()
{
    return "survey " SURVEY_VERSION "\n" SURVEY_COPYRIGHT "\n"
           "Licenza MIT: questo e' software libero, lo si puo' modificare e ridistribuire.\n"
           "Non c'e' alcuna garanzia, nei limiti permessi dalla legge.\n";
}

// Arguments are quoted one by one, so spaces inside them stay visible: "a b" and "c" give "survey:
// argomenti ignorati: 'a b' 'c' (vedere survey --help)". Just one argument takes the singular; an
// empty list would take the plural with nothing after it, and main.cpp asks for the warning only
// when something was ignored.
std::string arguments_ignored(const std::vector<std::string>& shown)
{
    std::string line = shown.size() == 1 ? "survey: argomento ignorato:" : "survey: argomenti ignorati:";
    for (const auto& argument : shown) {
        line += " '" + argument + "'";
    }
    return line + " (vedere survey --help)\n";
}

} // namespace texts
