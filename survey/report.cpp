/*
 * Turns the figures, or their absence, into text on the stream it is given, with one shared
 * template behind the figure lines and the same heading and closing rule in both cases.
 */
#include "report.h"
#include "texts.h"

#include <ostream>
#include <string_view>

namespace {

// Integers and doubles each arrive in their own type, so the stream picks the format.
template <typename Figure>
void print_figure(std::ostream& out, std::string_view label, Figure value)
{
    out << label << value << std::endl;
}

void print_figures(std::ostream& out, const PopulationStats& stats)
{
    // Means are shown as the single-precision value widened exactly, in the
    // stream's default six-significant-digit format.
    print_figure(out, texts::MAX_AGE_LABEL, stats.max_age);
    print_figure(out, texts::MIN_AGE_LABEL, stats.min_age);
    print_figure(out, texts::MEAN_AGE_LABEL, static_cast<double>(stats.mean_age));
    print_figure(out, texts::MAX_HEIGHT_LABEL, stats.max_height);
    print_figure(out, texts::MIN_HEIGHT_LABEL, stats.min_height);
    print_figure(out, texts::MEAN_HEIGHT_LABEL, static_cast<double>(stats.mean_height));
}

} // namespace

void print_report(std::ostream& out, const std::optional<PopulationStats>& stats)
{
    // Two empty lines, heading, six figures and rule make ten lines; with nobody entered, five.
    out << std::endl << std::endl << texts::REPORT_HEADING << std::endl;
    if (stats) {
        print_figures(out, *stats);
    } else {
        out << texts::NOBODY_ENTERED << std::endl;
    }
    out << texts::CLOSING_RULE << std::endl;
}
