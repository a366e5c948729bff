#include "console/console.h"
#include "dialogue.h"
#include "report.h"
#include "statistics.h"

#include <cstdlib>
#include <iostream>

int main()
{
    PopulationTable population;
    run_survey(std::cin, std::cout, std::cerr, population);
    print_report(std::cout, compute_statistics(population.persons()));
    // A report that could not be written must not pass for a finished run.
    const bool report_written = static_cast<bool>(std::cout.flush());
    if (!report_written) {
        std::cerr << "Errore: impossibile scrivere il rapporto sull'uscita standard.\n";
    }
    wait_for_key();
    return report_written ? EXIT_SUCCESS : EXIT_FAILURE;
}
