// The console on POSIX systems. Standard input and output are read and
// written with read(2) and write(2), so that a failure is told apart from
// the end of the input, and a stream that does not block is waited for.
//
// The key is read from the controlling terminal, /dev/tty, which stays the
// operator's keyboard even when standard input comes from a file or a pipe.
//
// The wait is for a key pressed after the report: what was typed ahead is
// discarded as the wait begins, and so is what still comes of it (a paste
// longer than the terminal's input queue) until the terminal has been quiet
// for a moment; whatever comes with the key (the rest of an escape sequence,
// of a character, of a paste) is read and dropped the same way, so that
// nothing of either is left for the shell. Only a process in the foreground
// touches the terminal or reads from it. One in the background is stopped
// until the shell brings it forward, as on any terminal access, and where it
// cannot be stopped it gives up the wait. The terminal goes back as it was
// found at the end, before every signal that ends the process (those that
// take no handler are held off until then), before every stop, and when the
// foreground is lost; but only over the wait's own settings: any others are
// the shell's, set while the program was stopped or in the background.

#include "console.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <clocale>
#include <csignal>
#include <cstdint>
#include <ctime>
#include <iterator>
#include <limits>
#include <optional>
#include <string>

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <termios.h>
#include <unistd.h>

namespace {

using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

// Bytes that come within this time of the one before belong to the same key
// press: an escape sequence, the bytes of one character, a paste. A paste
// comes as fast as the terminal takes it, also one longer than the
// terminal's input queue, which the terminal feeds again as soon as the
// queue has room; a tenth of a second is still shorter than anyone takes to
// press a key on seeing the report.
constexpr milliseconds QUIET_TIME{100};

// How often the wait looks whether it still has the foreground: nothing
// tells a process that has lost it without a signal, as when the script
// that started it has ended and its shell has taken the terminal back.
constexpr milliseconds FOREGROUND_CHECK{250};

// The state shared with the signal handlers.
struct SharedWithHandlers {
    // Written by the wait, read by the handlers of the ending signals: the
    // terminal to put back before the process ends (-1: leave it alone), the
    // settings to put back, and the wait's own, which they are put back over;
    // both settings written only while no terminal is named.
    volatile std::sig_atomic_t terminal = -1;
    termios settings_found{};
    termios key_settings{};
    // Written by the handlers, read and cleared by the wait: a stop asked
    // for from outside (its signal, 0 for none), and a continue after any
    // stop.
    volatile std::sig_atomic_t stop_asked = 0;
    volatile std::sig_atomic_t continued = 0;
};
SharedWithHandlers shared;

template <typename Call>
auto retry_on_eintr(Call call)
{
    auto result = call();
    while (result == -1 && errno == EINTR) {
        result = call();
    }
    return result;
}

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

bool in_foreground(int terminal)
{
    return tcgetpgrp(terminal) == getpgrp();
}

bool same_settings(const termios& one, const termios& other)
{
    return one.c_iflag == other.c_iflag && one.c_oflag == other.c_oflag && one.c_cflag == other.c_cflag &&
           one.c_lflag == other.c_lflag && std::equal(std::begin(one.c_cc), std::end(one.c_cc), std::begin(other.c_cc));
}

// The wait's settings, made from those found by changing only what a read
// of single keys needs.
termios key_settings(termios settings)
{
    settings.c_lflag &= ~static_cast<tcflag_t>(ICANON // bytes as they come, with no line to wait for
                                               | ECHO // the key is not shown
                                               | ISIG // Ctrl-C, Ctrl-\ and Ctrl-Z are keys, not signals
                                               | IEXTEN); // so are Ctrl-V and Ctrl-O
    settings.c_iflag &= ~static_cast<tcflag_t>(IXON); // and Ctrl-S and Ctrl-Q, not flow control
    settings.c_cc[VMIN] = 1; // a read, and a poll, answer as soon as one byte is there
    settings.c_cc[VTIME] = 0;
    return settings;
}

timespec as_timespec(milliseconds time)
{
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(time);
    return {.tv_sec = seconds.count(), .tv_nsec = std::chrono::nanoseconds(time - seconds).count()};
}

// Safe in a signal handler. Only over the wait's own settings: any others
// on the terminal are someone else's (the shell's, or the operator's, set
// while the program was stopped) and stay.
void put_back_over_key_settings(int terminal)
{
    termios current{};
    if (tcgetattr(terminal, &current) == 0 && same_settings(current, shared.key_settings)) {
        (void)retry_on_eintr([&] { return tcsetattr(terminal, TCSANOW, &shared.settings_found); });
    }
}

// Safe in a signal handler. Only from the foreground: from the background the
// change would stop the process, or overwrite the settings of another job.
void put_back_settings_found()
{
    const int terminal = shared.terminal;
    if (terminal >= 0 && in_foreground(terminal)) {
        put_back_over_key_settings(terminal);
    }
}

extern "C" void put_back_and_end(int signal_number)
{
    put_back_settings_found();
    // SA_RESETHAND has put back the default action: the signal, pending until
    // the handler returns, then ends the process as it would have (with a core
    // dump where that is its default; a fault comes back the same way).
    (void)raise(signal_number);
}

extern "C" void note_stop(int signal_number)
{
    shared.stop_asked = signal_number;
}

extern "C" void note_continue(int /*signal_number*/)
{
    shared.continued = 1;
}

// All signals end the process by default but those whose default is to stop
// it, to continue it or to be ignored; and SIGKILL, which cannot be caught.
bool ends_the_process_by_default(int signal_number)
{
    switch (signal_number) {
    case SIGKILL:
    case SIGSTOP:
    case SIGTSTP:
    case SIGTTIN:
    case SIGTTOU:
    case SIGCONT:
    case SIGCHLD:
    case SIGURG:
    case SIGWINCH:
#ifdef SIGINFO
    case SIGINFO:
#endif
        return false;
    default:
        return true;
    }
}

// Stops asked for from outside, and the continue after any stop.
constexpr std::array STOP_SIGNALS{SIGTSTP, SIGTTIN, SIGTTOU};

// A set of signals as the kernel keeps it: one bit for each. The C library's
// sigset_t and sigprocmask() leave out the signals it keeps for itself,
// whatever they are asked; the wait holds those off too, so its masks go to
// the kernel as they are.
using SignalMask = std::uint64_t;
static_assert(NSIG - 1 <= std::numeric_limits<SignalMask>::digits);

constexpr SignalMask mask_of(int signal_number)
{
    return SignalMask{1} << (signal_number - 1);
}

// Changes the mask of blocked signals as sigprocmask() would; returns the
// mask before.
SignalMask change_blocked_signals(int how, SignalMask signals)
{
    SignalMask before = 0;
    (void)syscall(SYS_rt_sigprocmask, how, &signals, &before, sizeof signals);
    return before;
}

// ppoll() for one descriptor.
int poll_under_mask(pollfd& request, timespec timeout, SignalMask mask)
{
    return static_cast<int>(syscall(SYS_ppoll, &request, 1, &timeout, &mask, sizeof mask));
}

// The handlers of the wait, for the lifetime of the object: every signal
// that would end the process puts the terminal back first, and stops and
// continues are noted, blocked except while the terminal is polled, so that
// the wait answers them in its own time. The signals that the C library
// keeps for itself refuse a handler: they are held off (blocked) for the
// whole wait instead, and one of them ends the process only once the
// terminal is back. (The C library sends them to cancel a thread and to pass
// a change of user or group on to the other threads; this program has only
// one.) A signal found ignored stays ignored; the handlers, then the signal
// mask found, are put back at the end.
class WaitSignals {
public:
    WaitSignals()
    {
        for (int signal_number = 1; signal_number < NSIG; ++signal_number) {
            if (ends_the_process_by_default(signal_number) &&
                !install(signal_number, put_back_and_end, static_cast<int>(SA_RESETHAND))) {
                held_off |= mask_of(signal_number);
            }
        }
        SignalMask job_control = mask_of(SIGCONT);
        for (const int signal_number : STOP_SIGNALS) {
            (void)install(signal_number, note_stop, 0);
            job_control |= mask_of(signal_number);
        }
        (void)install(SIGCONT, note_continue, 0);
        mask_found = change_blocked_signals(SIG_BLOCK, job_control | held_off);
    }
    // The handlers go first, so that no stop let through by the mask lands
    // in a handler that is about to go.
    ~WaitSignals()
    {
        for (std::size_t i = 0; i < installed; ++i) {
            (void)sigaction(signals[i], &previous[i], nullptr);
        }
        (void)change_blocked_signals(SIG_SETMASK, mask_found);
    }
    WaitSignals(const WaitSignals&) = delete;
    WaitSignals& operator=(const WaitSignals&) = delete;

    // The mask to poll the terminal with, under which stops and continues
    // get through (as far as they did when the wait began) and the signals
    // held off stay so.
    [[nodiscard]] SignalMask polling_mask() const { return mask_found | held_off; }

    // Stops the process by `signal_number` as its default action would,
    // until it is continued.
    void stop_by(int signal_number) const
    {
        // 1. The default action, for this stop alone.
        struct sigaction stop {};
        struct sigaction ours {};
        stop.sa_handler = SIG_DFL;
        (void)sigaction(signal_number, &stop, &ours);
        // 2. The signal made pending: it is blocked, so raise() returns at once.
        (void)raise(signal_number);
        // 3. Let through with the polling mask, it stops the process inside
        //    this call; once continued, SIGCONT, let through too, runs
        //    note_continue. Where the kernel discards the stop (an orphaned
        //    process group), the call returns at once.
        // cppcheck-suppress unreachableCode ; raise() returns at once: the signal is blocked
        const SignalMask blocked = change_blocked_signals(SIG_SETMASK, polling_mask());
        // 4. Blocked again, and noted by our handler again.
        (void)change_blocked_signals(SIG_SETMASK, blocked);
        (void)sigaction(signal_number, &ours, nullptr);
    }

private:
    // False for a signal the C library keeps for itself: it refuses a
    // handler. True for one found ignored, which is left so.
    bool install(int signal_number, void (*handler)(int), int flags)
    {
        struct sigaction action {};
        action.sa_handler = handler;
        action.sa_flags = flags;
        sigfillset(&action.sa_mask);
        struct sigaction found {};
        if (sigaction(signal_number, nullptr, &found) != 0) {
            return false;
        }
        if (found.sa_handler == SIG_IGN || sigaction(signal_number, &action, nullptr) != 0) {
            return true;
        }
        signals[installed] = signal_number;
        previous[installed] = found;
        ++installed;
        return true;
    }

    std::array<int, NSIG> signals{};
    std::array<struct sigaction, NSIG> previous{};
    std::size_t installed = 0;
    SignalMask held_off = 0;
    SignalMask mask_found = 0;
};

// Runs a call on the terminal that only the foreground may make, with
// SIGTTOU at its default action and let through. From the background the
// call then stops the process, as any terminal access does, until the shell
// brings it forward, and goes on; it fails in a process group that nothing
// can stop (orphaned). With SIGTTOU found ignored it goes through from the
// background too: the caller looks at the foreground afterwards.
template <typename Call>
bool as_foreground_job(Call call)
{
    struct sigaction ours {};
    (void)sigaction(SIGTTOU, nullptr, &ours);
    const bool ignored = ours.sa_handler == SIG_IGN;
    if (!ignored) {
        struct sigaction stop {};
        stop.sa_handler = SIG_DFL;
        (void)sigaction(SIGTTOU, &stop, nullptr);
    }
    const SignalMask blocked = change_blocked_signals(SIG_UNBLOCK, mask_of(SIGTTOU));
    const bool done = retry_on_eintr(call) == 0;
    (void)change_blocked_signals(SIG_SETMASK, blocked);
    if (!ignored) {
        (void)sigaction(SIGTTOU, &ours, nullptr);
    }
    return done;
}

// True once the process is in the foreground of the terminal. tcdrain()
// changes nothing: it only waits, stopped, while in the background.
bool reach_foreground(int terminal)
{
    return in_foreground(terminal) ||
           (as_foreground_job([&] { return tcdrain(terminal); }) && in_foreground(terminal));
}

// The controlling terminal, open for the duration of the wait.
class ControllingTerminal {
public:
    ControllingTerminal() : fd(retry_on_eintr([] { return open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC); })) {}
    ~ControllingTerminal()
    {
        if (fd >= 0) {
            (void)close(fd);
        }
    }
    ControllingTerminal(const ControllingTerminal&) = delete;
    ControllingTerminal& operator=(const ControllingTerminal&) = delete;

    [[nodiscard]] bool is_open() const { return fd >= 0 && isatty(fd) == 1; }
    [[nodiscard]] int descriptor() const { return fd; }

private:
    int fd;
};

// What a wait for input on the terminal ended with: input read and dropped,
// the time given run out with none, or a terminal that is gone or cannot be
// had again.
enum class Input { came, quiet, gone };

// The terminal, taken in the foreground for reading single keys for the
// lifetime of the object, and given back with the settings found there.
class KeyTerminal {
public:
    KeyTerminal(int terminal, const WaitSignals& wait_signals) : fd(terminal), signals(wait_signals)
    {
        taken = take();
    }
    // 1. The settings found back, and whatever is left of the key discarded;
    // 2. only then are the handlers told to leave the terminal alone, so that
    //    a signal in between still puts it back.
    ~KeyTerminal()
    {
        if (ever_taken && in_foreground(fd)) {
            (void)retry_on_eintr([&] { return tcsetattr(fd, TCSAFLUSH, &shared.settings_found); });
        }
        std::atomic_signal_fence(std::memory_order_seq_cst);
        shared.terminal = -1;
    }
    KeyTerminal(const KeyTerminal&) = delete;
    KeyTerminal& operator=(const KeyTerminal&) = delete;

    [[nodiscard]] bool is_taken() const { return taken; }

    // The key, then whatever comes with it, until the terminal is quiet.
    // What was typed ahead and still comes (a paste longer than the
    // terminal's input queue) is no key: it is dropped until the terminal
    // has been quiet.
    void wait_for_one_key()
    {
        bool key_pressed = false;
        for (;;) {
            const bool quiet_awaited = key_pressed || typed_ahead_coming;
            const Input input = next_input(quiet_awaited ? std::optional(QUIET_TIME) : std::nullopt);
            if (input == Input::gone || (input == Input::quiet && key_pressed)) {
                return;
            }
            if (input == Input::quiet) {
                typed_ahead_coming = false;
            } else {
                key_pressed = key_pressed || !typed_ahead_coming;
            }
        }
    }

private:
    // Waits for input, for ever or for `timeout`, and reads and drops it.
    // Stops, continues and a lost foreground are answered meanwhile. Input
    // is only read in the foreground: input seen from the background is the
    // shell's, which has taken the terminal back.
    Input next_input(std::optional<milliseconds> timeout)
    {
        const auto deadline = Clock::now() + timeout.value_or(milliseconds::zero());
        for (;;) {
            const auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now());
            const timespec slice = as_timespec(timeout ? std::clamp(left, milliseconds::zero(), FOREGROUND_CHECK)
                                                       : FOREGROUND_CHECK);
            pollfd request{fd, POLLIN, 0};
            const int ready = poll_under_mask(request, slice, signals.polling_mask());
            if ((ready < 0 && (errno != EINTR || !answer_job_control())) ||
                (ready > 0 && (request.revents & POLLIN) == 0)) {
                return Input::gone;
            }
            if (!in_foreground(fd)) {
                if (!give_back_lost_foreground()) {
                    return Input::gone;
                }
            } else if (ready > 0) {
                if (drop_input()) {
                    return Input::came;
                }
                // The terminal is gone, or the foreground was lost just
                // before the read, which then fails: the next round tells.
                if (in_foreground(fd)) {
                    return Input::gone;
                }
            }
            if (timeout && Clock::now() >= deadline) {
                return Input::quiet;
            }
        }
    }

    // Reads and drops what has come; false once the terminal is gone.
    bool drop_input() const
    {
        std::array<char, 4096> bytes{};
        return retry_on_eintr([&] { return read(fd, bytes.data(), bytes.size()); }) > 0;
    }

    // From the foreground only, so a process brought forward after a stop in
    // the background takes the terminal again then. The settings to put back
    // are read anew each time, as the operator may have changed them while
    // the program was stopped; but the wait's own, left on the terminal by a
    // stop that could not be caught (SIGSTOP), are never taken for them.
    // What was typed before is discarded; whether there was any is noted.
    [[nodiscard]] bool take()
    {
        termios current{};
        if (!reach_foreground(fd) || tcgetattr(fd, &current) != 0) {
            return false;
        }
        if (!ever_taken || !same_settings(current, shared.key_settings)) {
            note_settings_found(current);
        }
        typed_ahead_coming = typed_ahead_coming || input_queued();
        const bool set = as_foreground_job([&] { return tcsetattr(fd, TCSAFLUSH, &shared.key_settings); });
        ever_taken = ever_taken || set;
        return set && in_foreground(fd);
    }

    // Counted with the settings found. In line mode only whole lines count;
    // but a line too long for the queue is cut short by the terminal as it
    // comes, so nothing of it is held back to come later.
    [[nodiscard]] bool input_queued() const
    {
        int bytes = 0;
        return ioctl(fd, FIONREAD, &bytes) == 0 && bytes > 0;
    }

    // Never half-written for a handler: no terminal is named meanwhile.
    void note_settings_found(const termios& found) const
    {
        shared.terminal = -1;
        std::atomic_signal_fence(std::memory_order_seq_cst);
        shared.settings_found = found;
        shared.key_settings = key_settings(found);
        std::atomic_signal_fence(std::memory_order_seq_cst);
        shared.terminal = fd;
    }

    // False when the terminal cannot be had again.
    [[nodiscard]] bool answer_job_control()
    {
        if (const int stop = shared.stop_asked; stop != 0) {
            shared.stop_asked = 0;
            // 1. The terminal back as it was found, from the foreground only;
            //    while stopped, the terminal is the shell's, and an ending
            //    signal leaves it alone.
            put_back_settings_found();
            // 2. Stopped by the signal that asked, until continued.
            signals.stop_by(stop);
            // 3. Taken again, as after any continue; also where the kernel
            //    discarded the stop (an orphaned process group).
            shared.continued = 1;
        }
        if (shared.continued != 0) {
            shared.continued = 0;
            return take();
        }
        return true;
    }

    // The foreground lost with no signal. The settings found go back, but
    // only over the wait's own (a shell that has set its own keeps them),
    // from the background, which SIGTTOU held off lets through; what was
    // typed meanwhile is left for the shell. The wait then goes on as after
    // a stop: once brought forward, or never, where nothing can bring it
    // forward (an orphaned process group).
    [[nodiscard]] bool give_back_lost_foreground()
    {
        put_back_over_key_settings(fd);
        return take();
    }

    int fd;
    const WaitSignals& signals;
    bool ever_taken = false;
    bool taken = false;
    // Input was queued when the terminal was taken, and may still be coming.
    bool typed_ahead_coming = false;
};

} // namespace

// A reader gone away (`survey | head -1`) and a file-size limit are then
// failed writes, which the program reports like any other; the key wait has
// the actions found again.
StandardStreams::StandardStreams()
    : write_signal_actions{signal(SIGPIPE, SIG_IGN), signal(SIGXFSZ, SIG_IGN)}
{
}

StandardStreams::~StandardStreams()
{
    (void)signal(SIGPIPE, write_signal_actions[0]);
    (void)signal(SIGXFSZ, write_signal_actions[1]);
}

std::vector<std::string> program_arguments(int argc, char** argv)
{
    if (argc <= 1) {
        return {};
    }
    return {argv + 1, argv + argc};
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

void wait_for_key()
{
    const ControllingTerminal terminal;
    if (!terminal.is_open()) {
        return;
    }
    const WaitSignals signals;
    KeyTerminal keys(terminal.descriptor(), signals);
    if (!keys.is_taken()) {
        return;
    }
    keys.wait_for_one_key();
}
