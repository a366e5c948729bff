#include "command_line.h"
#include "console/console.h"
#include "dialogue.h"
#include "input.h"
#include "output.h"
#include "report.h"
#include "statistics.h"
#include "texts.h"

#include <cstdlib>
#include <istream>
#include <ostream>
#include <span>
#include <string>
#include <string_view>

namespace {

OutputBuffer::Device device_of(OutputStream stream)
{
    return {.write = [stream](std::span<const char> bytes,
                              std::error_code& error) { return write_standard_stream(stream, bytes, error); },
            .wait_until_writable = [stream] { wait_until_writable(stream); }};
}

// Standard output and standard error as the whole run but the key wait uses
// them. Each message on standard error is one write, whole; a message that
// cannot be written is lost, as there is nowhere else to tell it.
struct Output {
    OutputBuffer output{device_of(OutputStream::standard_output)};
    OutputBuffer errors{device_of(OutputStream::standard_error)};
    std::ostream out{&output};
    std::ostream err{&errors};

    Output() { err.setf(std::ios::unitbuf); }

    // Flushes standard output; when that fails, says so, naming what could
    // not be written and the system's reason.
    bool flushed(std::string_view what)
    {
        if (out.flush()) {
            return true;
        }
        err << texts::output_unwritten(what, system_reason(output.failure()));
        return false;
    }
};

// The dialogue, then the report of the persons stored. False when the input
// could not be read or the output not written: that must not pass for a
// finished run. A question that could not be written ends the entry and is
// what the message names, as nothing is written after it.
bool survey_and_report(Output& output)
{
    InputBuffer standard_input(read_standard_input);
    std::istream answers(&standard_input);
    PopulationTable population;
    run_survey(answers, output.out, output.err, population);
    if (!output.flushed(texts::QUESTION_NAME)) {
        return false;
    }
    const auto read_failure = standard_input.failure();
    if (read_failure) {
        output.err << texts::input_unreadable(system_reason(read_failure));
    }
    print_report(output.out, compute_statistics(population.persons()));
    return output.flushed(texts::REPORT_NAME) && !read_failure;
}

struct Run {
    int status;
    bool key_to_wait_for; // not after help or the version
};

Run answer_or_survey(std::span<const std::string> arguments)
{
    const WriteSignalsOff write_signals_off;
    Output output;
    const auto command_line = read_command_line(arguments);
    switch (command_line.request) {
    case CommandLine::Request::help:
        output.out << texts::usage(MAX_PERSONS);
        return {output.flushed(texts::HELP_NAME) ? EXIT_SUCCESS : EXIT_FAILURE, false};
    case CommandLine::Request::version:
        output.out << texts::version();
        return {output.flushed(texts::VERSION_NAME) ? EXIT_SUCCESS : EXIT_FAILURE, false};
    case CommandLine::Request::survey:
        break;
    }
    if (!command_line.ignored.empty()) {
        output.err << ignored_arguments_warning(command_line.ignored);
    }
    return {survey_and_report(output) ? EXIT_SUCCESS : EXIT_FAILURE, true};
}

} // namespace

int main(int argc, char** argv)
{
    const auto run = answer_or_survey(program_arguments(argc, argv));
    if (run.key_to_wait_for) {
        wait_for_key();
    }
    return run.status;
}
