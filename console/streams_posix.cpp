// The standard streams on POSIX systems, read and written with read(2) and
// write(2), so that a failure is told apart from the end of the input, and a
// stream that does not block is waited for.

#include "console.h"
#include "retry_on_eintr_posix.h"

#include <cerrno>
#include <clocale>
#include <csignal>

#include <poll.h>
#include <unistd.h>

namespace {

using console::retry_on_eintr;

// Returns once `descriptor`, which does not block, is ready for `events`.
void wait_until_ready(int descriptor, short events)
{
    pollfd request{descriptor, events, 0};
    (void)retry_on_eintr([&] { return poll(&request, 1, -1); });
}

int descriptor_of(OutputStream stream)
{
    return stream == OutputStream::standard_output ? STDOUT_FILENO : STDERR_FILENO;
}

} // namespace

// A reader gone away (`survey | head -1`) and a file-size limit are then
// failed writes, which the program reports like any other; the key wait has
// the actions found again.
WriteSignalsOff::WriteSignalsOff() : write_signal_actions{signal(SIGPIPE, SIG_IGN), signal(SIGXFSZ, SIG_IGN)} {}

WriteSignalsOff::~WriteSignalsOff()
{
    (void)signal(SIGPIPE, write_signal_actions[0]);
    (void)signal(SIGXFSZ, write_signal_actions[1]);
}

// Messages for the language, and the character set to show them in; the
// numeric category, which would change how numbers are read, stays "C".
std::string system_reason(std::error_code failure)
{
    static const bool language_taken = [] {
        (void)setlocale(LC_MESSAGES, "");
        (void)setlocale(LC_CTYPE, "");
        return true;
    }();
    (void)language_taken;
    return failure.message();
}

std::size_t read_standard_input(std::span<char> buffer, std::error_code& error)
{
    for (;;) {
        const ssize_t got = retry_on_eintr([&] { return read(STDIN_FILENO, buffer.data(), buffer.size()); });
        if (got >= 0) {
            return static_cast<std::size_t>(got);
        }
        if (errno != EAGAIN && errno != EWOULDBLOCK) {
            error.assign(errno, std::generic_category());
            return 0;
        }
        // Non-blocking standard input with nothing yet: wait for it.
        wait_until_ready(STDIN_FILENO, POLLIN);
    }
}

std::size_t write_standard_stream(OutputStream stream, std::span<const char> bytes, std::error_code& error)
{
    const ssize_t written = write(descriptor_of(stream), bytes.data(), bytes.size());
    if (written < 0) {
        error.assign(errno, std::generic_category());
        return 0;
    }
    return static_cast<std::size_t>(written);
}

void wait_until_writable(OutputStream stream)
{
    wait_until_ready(descriptor_of(stream), POLLOUT);
}
