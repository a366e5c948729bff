// The standard streams on POSIX systems, read and written with read(2) and
// write(2), so that a failure is told apart from the end of the input, and a
// stream that does not block is waited for.

#include "console.h"
#include "retry_on_eintr_posix.h"
#include "signal_mask.h"

#include <cerrno>
#include <chrono>
#include <clocale>
#include <csignal>

#include <poll.h>
#include <sys/ioctl.h>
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

// Returns once `descriptor` has something for a read, the end or a
// failure included: by the key wait's masked poll, under the mask there
// is, as poll() cannot be trusted with a terminal on macOS (its poll(2)
// lists devices as unsupported: it may answer POLLNVAL at once). True where
// bytes have come, false where the terminal is gone or hung up.
bool wait_for_input(int descriptor)
{
    constexpr std::chrono::hours long_wait{24};
    const console::SignalMask blocked = console::change_blocked_signals(SIG_BLOCK, console::SignalMask{});
    for (;;) {
        pollfd request{descriptor, POLLIN, 0};
        const int ready =
            retry_on_eintr([&] { return console::poll_under_mask(request, console::as_timespec(long_wait), blocked); });
        if (ready != 0) {
            // pselect() tells a hang-up only as input to read: none queued.
            int queued = 0;
            return ready > 0 && (request.revents & (POLLHUP | POLLERR | POLLNVAL)) == 0 &&
                   ioctl(descriptor, FIONREAD, &queued) == 0 && queued > 0;
        }
    }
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
    return wait_for_input(descriptor);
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
            (void)wait_for_input(STDIN_FILENO);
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
