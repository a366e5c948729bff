// The console on POSIX systems. Standard input is read with read(2), so that
// a failure to read is told apart from the end of the input.
//
// The key is read from the controlling terminal, /dev/tty, which stays the
// operator's keyboard even when standard input comes from a file or a pipe.
//
// The wait is for a key pressed after the report: what was typed ahead is
// discarded as the wait begins, and whatever comes with the key (the rest of
// an escape sequence, of a character, of a paste) is read and dropped until
// the terminal has been quiet for a moment, so that nothing of either is left
// for the shell. A process in the background never touches the terminal: it
// is stopped until the shell brings it forward, as on any terminal access,
// and where it cannot be stopped it gives up the wait.

#include "console.h"

#include <array>
#include <cerrno>
#include <clocale>
#include <csignal>
#include <ctime>

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace {

// Bytes that come within this time of the one before belong to the same key
// press: an escape sequence, the bytes of one character, a paste.
constexpr long QUIET_MILLISECONDS = 100;
constexpr long NO_TIMEOUT = -1;
constexpr long NANOSECONDS_PER_MILLISECOND = 1'000'000;

// The catchable signals whose default action ends the process.
constexpr std::array ENDING_SIGNALS{SIGHUP,  SIGINT,  SIGQUIT, SIGTERM, SIGALRM, SIGUSR1, SIGUSR2,
                                    SIGPIPE, SIGVTALRM, SIGPROF, SIGXCPU, SIGXFSZ, SIGABRT, SIGSEGV,
                                    SIGBUS,  SIGFPE,  SIGILL,  SIGSYS,  SIGTRAP};

// Shared with the signal handlers. The settings are written before the
// terminal is named, and a terminal of -1 is left alone.
volatile std::sig_atomic_t held_terminal = -1;
termios settings_found{};
// A stop asked for from outside, and a continue after any stop: the wait acts
// on them in its own time, between two polls of the terminal.
volatile std::sig_atomic_t stop_asked = 0;
volatile std::sig_atomic_t continued = 0;

template <typename Call>
auto retry_on_eintr(Call call)
{
    auto result = call();
    while (result == -1 && errno == EINTR) {
        result = call();
    }
    return result;
}

bool in_foreground(int terminal)
{
    return tcgetpgrp(terminal) == getpgrp();
}

// Safe in a signal handler. Only from the foreground: from the background the
// change would stop the process, or overwrite the settings of another job.
void put_back_settings_found()
{
    const int terminal = held_terminal;
    if (terminal >= 0 && in_foreground(terminal)) {
        (void)tcsetattr(terminal, TCSANOW, &settings_found);
    }
}

extern "C" void restore_terminal_and_die(int signal_number)
{
    put_back_settings_found();
    // SA_RESETHAND has put back the default action: the signal, pending until
    // the handler returns, then ends the process as it would have (with a core
    // dump where that is its default; a fault comes back the same way).
    (void)raise(signal_number);
}

extern "C" void note_stop(int /*signal_number*/)
{
    stop_asked = 1;
}

extern "C" void note_continue(int /*signal_number*/)
{
    continued = 1;
}

// True once the process is in the foreground of the terminal. From the
// background, tcdrain(), which changes nothing, stops the process (SIGTTOU)
// until the shell brings it forward. It fails in a process group that cannot
// be stopped (orphaned), and returns at once with SIGTTOU ignored or blocked:
// the process is then still in the background, and keeps its hands off the
// terminal.
bool reach_foreground(int terminal)
{
    return in_foreground(terminal) ||
           (retry_on_eintr([&] { return tcdrain(terminal); }) == 0 && in_foreground(terminal));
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

// The handlers of the wait, for the lifetime of the object; the handlers and
// the signal mask found are put back afterwards. A signal found ignored stays
// ignored. Stop and continue are blocked except while the terminal is polled.
class WaitSignals {
public:
    WaitSignals()
    {
        for (const int signal_number : ENDING_SIGNALS) {
            install(signal_number, restore_terminal_and_die, static_cast<int>(SA_RESETHAND));
        }
        install(SIGTSTP, note_stop, 0);
        install(SIGCONT, note_continue, 0);
        sigset_t job_control;
        sigemptyset(&job_control);
        sigaddset(&job_control, SIGTSTP);
        sigaddset(&job_control, SIGCONT);
        (void)sigprocmask(SIG_BLOCK, &job_control, &mask_found);
    }
    ~WaitSignals()
    {
        (void)sigprocmask(SIG_SETMASK, &mask_found, nullptr);
        for (std::size_t i = 0; i < installed; ++i) {
            (void)sigaction(signals[i], &previous[i], nullptr);
        }
    }
    WaitSignals(const WaitSignals&) = delete;
    WaitSignals& operator=(const WaitSignals&) = delete;

    // The mask to wait with, under which stop and continue get through.
    [[nodiscard]] const sigset_t& unblocked() const { return mask_found; }

    // Stops the process as SIGTSTP's default would, until it is continued.
    void stop_here() const
    {
        struct sigaction stop {};
        struct sigaction ours {};
        stop.sa_handler = SIG_DFL;
        (void)sigaction(SIGTSTP, &stop, &ours);
        (void)raise(SIGTSTP); // pending, as it is blocked
        // cppcheck-suppress unreachableCode ; raise() returns at once: the signal is blocked
        sigset_t blocked;
        (void)sigprocmask(SIG_SETMASK, &mask_found, &blocked); // stopped here; note_continue runs on continue
        (void)sigprocmask(SIG_SETMASK, &blocked, nullptr);
        (void)sigaction(SIGTSTP, &ours, nullptr);
    }

private:
    static constexpr std::size_t COUNT = ENDING_SIGNALS.size() + 2;

    void install(int signal_number, void (*handler)(int), int flags)
    {
        struct sigaction action {};
        action.sa_handler = handler;
        action.sa_flags = flags;
        sigfillset(&action.sa_mask);
        signals[installed] = signal_number;
        (void)sigaction(signal_number, nullptr, &previous[installed]);
        if (previous[installed].sa_handler != SIG_IGN) {
            (void)sigaction(signal_number, &action, nullptr);
        }
        ++installed;
    }

    std::array<int, COUNT> signals{};
    std::array<struct sigaction, COUNT> previous{};
    std::size_t installed = 0;
    sigset_t mask_found{};
};

// The terminal, taken in the foreground for reading single keys for the
// lifetime of the object, and given back with the settings found there.
class KeyTerminal {
public:
    KeyTerminal(int terminal, const termios& found) : fd(terminal), keys(found)
    {
        keys.c_lflag &= ~static_cast<tcflag_t>(ICANON // bytes as they come, with no line to wait for
                                               | ECHO // the key is not shown
                                               | ISIG // Ctrl-C, Ctrl-\ and Ctrl-Z are keys, not signals
                                               | IEXTEN); // so are Ctrl-V and Ctrl-O
        keys.c_iflag &= ~static_cast<tcflag_t>(IXON); // and Ctrl-S and Ctrl-Q, not flow control
        keys.c_cc[VMIN] = 1; // a read returns as soon as one byte is there
        keys.c_cc[VTIME] = 0;
        settings_found = found;
        held_terminal = fd;
        taken = take();
    }
    // The handlers are told first to leave the terminal alone, so that nothing
    // takes it again once it is given back; whatever is left of the key goes.
    ~KeyTerminal()
    {
        held_terminal = -1;
        if (in_foreground(fd)) {
            (void)retry_on_eintr([&] { return tcsetattr(fd, TCSAFLUSH, &settings_found); });
        }
    }
    KeyTerminal(const KeyTerminal&) = delete;
    KeyTerminal& operator=(const KeyTerminal&) = delete;

    [[nodiscard]] bool is_taken() const { return taken; }

    // True once there is input, false once the timeout (milliseconds, or
    // NO_TIMEOUT) has run out or the terminal is gone. Stops and continues
    // are answered meanwhile.
    bool wait_for_input(long timeout) const
    {
        const timespec time_left{.tv_sec = 0, .tv_nsec = timeout * NANOSECONDS_PER_MILLISECOND};
        for (;;) {
            pollfd request{fd, POLLIN, 0};
            const int ready = ppoll(&request, 1, timeout == NO_TIMEOUT ? nullptr : &time_left, &signals.unblocked());
            if (ready >= 0 || errno != EINTR) {
                return ready == 1 && (request.revents & POLLIN) != 0;
            }
            if (!answer_job_control()) {
                return false;
            }
        }
    }

    // Reads and drops what has come; false once the terminal is gone.
    bool drop_input() const
    {
        std::array<char, 256> bytes{};
        return retry_on_eintr([&] { return read(fd, bytes.data(), bytes.size()); }) > 0;
    }

private:
    // From the foreground only, so a process brought forward after a stop in
    // the background takes the terminal again then. Discards what was typed
    // before (TCSAFLUSH).
    [[nodiscard]] bool take() const
    {
        return reach_foreground(fd) && retry_on_eintr([&] { return tcsetattr(fd, TCSAFLUSH, &keys); }) == 0;
    }

    // False when the terminal cannot be had again.
    [[nodiscard]] bool answer_job_control() const
    {
        if (stop_asked != 0) {
            stop_asked = 0;
            put_back_settings_found();
            signals.stop_here();
            continued = 1; // also where the stop was discarded (an orphaned process group)
        }
        if (continued != 0) {
            continued = 0; // the shell may have changed the settings while stopped
            return take();
        }
        return true;
    }

    int fd;
    termios keys;
    WaitSignals signals;
    bool taken = false;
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

// Messages for the language, and the character set to show them in; the
// numeric category, which would change how numbers are read, stays "C".
void take_message_language_from_environment()
{
    (void)setlocale(LC_MESSAGES, "");
    (void)setlocale(LC_CTYPE, "");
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
        pollfd request{STDIN_FILENO, POLLIN, 0};
        (void)retry_on_eintr([&] { return poll(&request, 1, -1); });
    }
}

namespace {

int descriptor_of(OutputStream stream)
{
    return stream == OutputStream::standard_output ? STDOUT_FILENO : STDERR_FILENO;
}

} // namespace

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
    pollfd request{descriptor_of(stream), POLLOUT, 0};
    (void)retry_on_eintr([&] { return poll(&request, 1, -1); });
}

void wait_for_key()
{
    const ControllingTerminal terminal;
    if (!terminal.is_open() || !reach_foreground(terminal.descriptor())) {
        return;
    }
    termios found{};
    if (tcgetattr(terminal.descriptor(), &found) != 0) {
        return;
    }
    const KeyTerminal keys(terminal.descriptor(), found);
    if (!keys.is_taken()) {
        return;
    }
    // The key, then whatever comes with it, until the terminal is quiet.
    for (long timeout = NO_TIMEOUT; keys.wait_for_input(timeout) && keys.drop_input(); timeout = QUIET_MILLISECONDS) {
    }
}
