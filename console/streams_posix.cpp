// The standard streams on POSIX systems, read and written with read(2) and
// write(2), so that a failure is told apart from the end of the input, and a
// stream that does not block is waited for.

#include "console.h"
#include "retry_on_eintr_posix.h"

#include <cerrno>
#include <clocale>
#include <csignal>

#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace {

using console::retry_on_eintr;

// Returns once `descriptor`, which does not block, is ready for `events`.
void wait_until_ready(int descriptor, short events)
{
    pollfd request{descriptor, events, 0};
    (void)retry_on_eintr([&] { return poll(&request, 1, -1); });
}

// A terminal out of line mode with no least number of bytes to read
// (`stty -icanon min 0 time 5`) answers a read with nothing once its time is
// up and nothing was typed. That is no end of the input, which such a
// terminal gives only by hanging up (Ctrl-D is a key like any other there):
// true once more has come, false at the end.
bool more_after_a_read_timed_out(int descriptor)
{
    termios settings{};
    if (tcgetattr(descriptor, &settings) != 0 || (settings.c_lflag & ICANON) != 0 || settings.c_cc[VMIN] != 0) {
        return false;
    }
    pollfd request{descriptor, POLLIN, 0};
    return retry_on_eintr([&] { return poll(&request, 1, -1); }) == 1 &&
           (request.revents & (POLLHUP | POLLERR | POLLNVAL)) == 0;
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
        if (got > 0 || (got == 0 && !more_after_a_read_timed_out(STDIN_FILENO))) {
            return static_cast<std::size_t>(got);
        }
        if (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
            error.assign(errno, std::generic_category());
            return 0;
        }
        if (got < 0) {
            // Non-blocking standard input with nothing yet: wait for it.
            wait_until_ready(STDIN_FILENO, POLLIN);
        }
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
