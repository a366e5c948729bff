// The key is read from the controlling terminal, /dev/tty, which stays the
// operator's keyboard even when standard input comes from a file or a pipe.

#include "console.h"

#include <array>
#include <cerrno>
#include <csignal>
#include <optional>

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace {

// The bytes of one key arrive together; a lone Escape is told from the start
// of a sequence by nothing following within this time.
constexpr int FOLLOW_UP_MILLISECONDS = 100;
constexpr int NO_TIMEOUT = -1;
constexpr int MAX_CONTROL_SEQUENCE_LENGTH = 16;
constexpr unsigned char ESCAPE = 0x1B;

// Shared with the signal handlers, which leave a terminal of -1 alone: the
// settings are written before the terminal is named.
volatile std::sig_atomic_t wait_terminal = -1;
termios settings_found{};
termios settings_for_keys{};

// NOLINTBEGIN(cert-err33-c): inside a signal handler a failure leaves nothing more to do.
void put_terminal_back()
{
    if (wait_terminal >= 0) {
        tcsetattr(wait_terminal, TCSANOW, &settings_found);
    }
}

void take_terminal_for_keys()
{
    if (wait_terminal >= 0) {
        tcsetattr(wait_terminal, TCSANOW, &settings_for_keys);
    }
}

// Hang-up, interrupt and termination end the process while it waits.
extern "C" void restore_terminal_and_die(int signal_number)
{
    put_terminal_back();
    // SA_RESETHAND has put back the default action, so the process dies of the
    // same signal as soon as the handler returns.
    raise(signal_number);
}

// A stop asked for from outside (Ctrl-Z itself is a key here) leaves the
// terminal as it was found while the process is stopped.
extern "C" void restore_terminal_and_stop(int /*signal_number*/)
{
    put_terminal_back();
    struct sigaction stop {};
    struct sigaction ours {};
    stop.sa_handler = SIG_DFL;
    sigaction(SIGTSTP, &stop, &ours);
    sigset_t tstp;
    sigemptyset(&tstp);
    sigaddset(&tstp, SIGTSTP);
    sigprocmask(SIG_UNBLOCK, &tstp, nullptr);
    raise(SIGTSTP); // stopped here until continued
    // cppcheck-suppress unreachableCode ; raise() returns once the process is continued
    sigaction(SIGTSTP, &ours, nullptr);
    take_terminal_for_keys();
}

// Continued after any stop (the shell may have changed the settings
// meanwhile): the wait goes on with the terminal set for keys again.
extern "C" void retake_terminal(int /*signal_number*/)
{
    take_terminal_for_keys();
}
// NOLINTEND(cert-err33-c)

constexpr std::array ENDING_SIGNALS{SIGHUP, SIGINT, SIGTERM};

template <typename Call>
auto retry_on_eintr(Call call)
{
    auto result = call();
    while (result == -1 && errno == EINTR) {
        result = call();
    }
    return result;
}

// The controlling terminal, open for the duration of the wait.
class ControllingTerminal {
public:
    ControllingTerminal() : fd(retry_on_eintr([] { return open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC); })) {}
    ~ControllingTerminal()
    {
        if (fd >= 0) {
            close(fd);
        }
    }
    ControllingTerminal(const ControllingTerminal&) = delete;
    ControllingTerminal& operator=(const ControllingTerminal&) = delete;

    [[nodiscard]] bool is_open() const { return fd >= 0 && isatty(fd) == 1; }
    [[nodiscard]] int descriptor() const { return fd; }

private:
    int fd;
};

// The handlers of the wait, for the lifetime of the object; the handlers
// found are put back afterwards. A signal that was ignored (a job started
// with nohup) stays ignored.
class WaitSignalHandlers {
public:
    WaitSignalHandlers()
    {
        for (const int signal_number : ENDING_SIGNALS) {
            // The default action is back as soon as the handler runs.
            install(signal_number, restore_terminal_and_die, static_cast<int>(SA_RESETHAND));
        }
        install(SIGTSTP, restore_terminal_and_stop, SA_RESTART);
        install(SIGCONT, retake_terminal, SA_RESTART);
    }
    ~WaitSignalHandlers()
    {
        for (std::size_t i = 0; i < installed; ++i) {
            sigaction(signals[i], &previous[i], nullptr);
        }
    }
    WaitSignalHandlers(const WaitSignalHandlers&) = delete;
    WaitSignalHandlers& operator=(const WaitSignalHandlers&) = delete;

private:
    static constexpr std::size_t COUNT = ENDING_SIGNALS.size() + 2;

    void install(int signal_number, void (*handler)(int), int flags)
    {
        struct sigaction action {};
        action.sa_handler = handler;
        action.sa_flags = flags;
        sigfillset(&action.sa_mask);
        signals[installed] = signal_number;
        sigaction(signal_number, nullptr, &previous[installed]);
        if (previous[installed].sa_handler != SIG_IGN) {
            sigaction(signal_number, &action, nullptr);
        }
        ++installed;
    }

    std::array<int, COUNT> signals{};
    std::array<struct sigaction, COUNT> previous{};
    std::size_t installed = 0;
};

// Byte-at-a-time input without echo for the lifetime of the object, with
// Ctrl-C, Ctrl-Z, Ctrl-S and the like delivered as keys; the settings found
// are put back afterwards, while the process is stopped, and when a signal
// ends it.
class KeyAtATimeMode {
public:
    KeyAtATimeMode(int terminal, const termios& found) : fd(terminal), saved(found)
    {
        termios keys = saved;
        keys.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG | IEXTEN);
        keys.c_iflag &= ~static_cast<tcflag_t>(IXON);
        keys.c_cc[VMIN] = 1;
        keys.c_cc[VTIME] = 0;
        settings_found = saved;
        settings_for_keys = keys;
        wait_terminal = fd;
        active = retry_on_eintr([&] { return tcsetattr(fd, TCSANOW, &keys); }) == 0;
    }
    // The handlers, which go only afterwards, are told first to leave the
    // terminal alone, so that nothing can take it again once it is put back.
    ~KeyAtATimeMode()
    {
        wait_terminal = -1;
        retry_on_eintr([&] { return tcsetattr(fd, TCSANOW, &saved); });
    }
    KeyAtATimeMode(const KeyAtATimeMode&) = delete;
    KeyAtATimeMode& operator=(const KeyAtATimeMode&) = delete;

    [[nodiscard]] bool is_active() const { return active; }

private:
    int fd;
    termios saved;
    WaitSignalHandlers handlers;
    bool active = false;
};

// Reads the bytes of one whole key, so that nothing of it is left for
// whatever reads the terminal after this program.
class KeyReader {
public:
    explicit KeyReader(int terminal) : fd(terminal) {}

    void read_one_key() const
    {
        const auto first = read_byte(NO_TIMEOUT);
        if (!first) {
            return;
        }
        if (*first == ESCAPE) {
            finish_escape_sequence();
        } else {
            finish_character(*first);
        }
    }

private:
    // One byte, or nothing once the time has run out or the terminal hung up.
    [[nodiscard]] std::optional<unsigned char> read_byte(int timeout_milliseconds) const
    {
        pollfd request{fd, POLLIN, 0};
        if (retry_on_eintr([&] { return poll(&request, 1, timeout_milliseconds); }) <= 0) {
            return std::nullopt;
        }
        unsigned char byte = 0;
        if (retry_on_eintr([&] { return read(fd, &byte, 1); }) != 1) {
            return std::nullopt;
        }
        return byte;
    }

    static int utf8_continuation_bytes(unsigned char lead)
    {
        if (lead >= 0xC2 && lead <= 0xDF) {
            return 1;
        }
        if (lead >= 0xE0 && lead <= 0xEF) {
            return 2;
        }
        if (lead >= 0xF0 && lead <= 0xF4) {
            return 3;
        }
        return 0;
    }

    void finish_character(unsigned char lead) const
    {
        for (int i = utf8_continuation_bytes(lead); i > 0; --i) {
            const auto byte = read_byte(FOLLOW_UP_MILLISECONDS);
            if (!byte || (*byte & 0xC0U) != 0x80U) {
                return;
            }
        }
    }

    // Parameter and intermediate bytes (0x20 to 0x3F) up to the final byte
    // (0x40 to 0x7E) of an arrow, editing or function key.
    void finish_control_sequence() const
    {
        for (int i = 0; i < MAX_CONTROL_SEQUENCE_LENGTH; ++i) {
            const auto byte = read_byte(FOLLOW_UP_MILLISECONDS);
            if (!byte || *byte < 0x20 || *byte >= 0x40) {
                return;
            }
        }
    }

    void finish_escape_sequence() const
    {
        const auto introducer = read_byte(FOLLOW_UP_MILLISECONDS);
        if (!introducer) {
            return; // the Escape key itself
        }
        if (*introducer == '[') {
            finish_control_sequence();
        } else if (*introducer == 'O') {
            (void)read_byte(FOLLOW_UP_MILLISECONDS); // F1 to F4 and the keypad
        } else {
            finish_character(*introducer); // a key pressed with Alt
        }
    }

    int fd;
};

} // namespace

void wait_for_key()
{
    const ControllingTerminal terminal;
    termios saved{};
    if (!terminal.is_open() || tcgetattr(terminal.descriptor(), &saved) != 0) {
        return;
    }
    const KeyAtATimeMode mode(terminal.descriptor(), saved);
    if (mode.is_active()) {
        KeyReader(terminal.descriptor()).read_one_key();
    }
}
