#include "report.h"

#include <ostream>
#include <string_view>

namespace {

constexpr std::string_view HEADING = "Statistiche sulla popolazione ----------------------------";
constexpr std::string_view CLOSING_RULE = "---------------------------------------------------------";

template <typename Figure>
void print_figure(std::ostream& out, std::string_view label, Figure value)
{
    out << label << value << std::endl;
}

void print_figures(std::ostream& out, const PopulationStats& stats)
{
    // Means are shown as the single-precision value widened exactly, in the
    // stream's default six-significant-digit format.
    print_figure(out, "Eta' massima della popolazione:   ", stats.max_age);
    print_figure(out, "Eta' minima della popolazione:   ", stats.min_age);
    print_figure(out, "Eta' media della popolazione:   ", static_cast<double>(stats.mean_age));
    print_figure(out, "Altezza massima della popolazione:   ", stats.max_height);
    print_figure(out, "Altezza minima della popolazione:   ", stats.min_height);
    print_figure(out, "Altezza media della popolazione:   ", static_cast<double>(stats.mean_height));
}

} // namespace

void print_report(std::ostream& out, const std::optional<PopulationStats>& stats)
{
    out << std::endl << std::endl << HEADING << std::endl;
    if (stats) {
        print_figures(out, *stats);
    } else {
        out << "Nessuna persona inserita." << std::endl;
    }
    out << CLOSING_RULE << std::endl;
}
