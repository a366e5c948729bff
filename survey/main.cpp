#include "command_line.h"
#include "console/console.h"
#include "dialogue.h"
#include "input.h"
#include "report.h"
#include "statistics.h"

#include <cstddef>
#include <cstdlib>
#include <iostream>
#include <istream>
#include <span>

namespace {

// The dialogue on the standard streams, then the report of the persons
// stored. False when the input could not be read or the report could not be
// written: that must not pass for a finished run.
bool survey_and_report()
{
    const StandardStreams streams;
    InputBuffer standard_input(read_standard_input);
    std::istream answers(&standard_input);
    PopulationTable population;
    run_survey(answers, std::cout, std::cerr, population);
    const auto read_failure = standard_input.failure();
    if (read_failure) {
        std::cerr << "Errore: impossibile leggere l'ingresso standard (" + read_failure.message() + ").\n";
    }
    print_report(std::cout, compute_statistics(population.persons()));
    const bool report_written = static_cast<bool>(std::cout.flush());
    if (!report_written) {
        std::cerr << "Errore: impossibile scrivere il rapporto sull'uscita standard.\n";
    }
    return report_written && !read_failure;
}

} // namespace

int main(int argc, char** argv)
{
    const std::span<const char* const> arguments(argv + 1, static_cast<std::size_t>(argc > 0 ? argc - 1 : 0));
    if (const auto status = answer_arguments(arguments, std::cout, std::cerr)) {
        return *status;
    }
    const bool finished = survey_and_report();
    wait_for_key();
    return finished ? EXIT_SUCCESS : EXIT_FAILURE;
}
