#include "console/console.h"
#include "dialogue.h"
#include "input.h"
#include "report.h"
#include "statistics.h"

#include <cstdlib>
#include <iostream>
#include <istream>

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

int main()
{
    const bool finished = survey_and_report();
    wait_for_key();
    return finished ? EXIT_SUCCESS : EXIT_FAILURE;
}
