// The key wait on POSIX systems: the controlling terminal, its settings for
// reading single keys, and the wait's loop, which drops what was typed ahead
// and what comes with the key. What the wait does in each case, and why:
// doc/terminal.md.

#include "console.h"
#include "retry_on_eintr_posix.h"
#include "signal_mask.h"
#include "wait_signals_posix.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <ctime>
#include <optional>

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace {

using console::as_timespec;
using console::in_foreground;
using console::retry_on_eintr;
using console::shared_with_handlers;
using console::SignalMask;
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
    const SignalMask blocked = console::change_blocked_signals(SIG_UNBLOCK, console::mask_of(SIGTTOU));
    const bool done = retry_on_eintr(call) == 0;
    (void)console::change_blocked_signals(SIG_SETMASK, blocked);
    if (!ignored) {
        (void)sigaction(SIGTTOU, &ours, nullptr);
    }
    return done;
}

// True once the process is in the foreground of the terminal. tcdrain()
// changes nothing: it only waits, stopped, while in the background.
bool reach_foreground(int terminal)
{
    return in_foreground(terminal) || (as_foreground_job([&] { return tcdrain(terminal); }) && in_foreground(terminal));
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
enum class TerminalInput { came, quiet, gone };

// Where the wait is: dropping what was typed ahead and may still be coming
// (a paste longer than the terminal's input queue, a key held down), waiting
// for the key, or dropping what came with the key. Each dropping goes on
// until the terminal has been quiet for QUIET_TIME.
enum class WaitState { dropping_typed_ahead, awaiting_key, dropping_after_key };

// The terminal, taken in the foreground for reading single keys for the
// lifetime of the object, and given back with the settings found there.
class KeyTerminal {
public:
    KeyTerminal(int terminal, const console::WaitSignals& wait_signals) : fd(terminal), signals(wait_signals)
    {
        taken = take();
    }
    // The settings found go back, and whatever is left of the key is
    // discarded, before the handlers are told to leave the terminal alone,
    // so that a signal in between still puts it back. A wait that ends in
    // the background (continued there with terminal stops ignored, or
    // orphaned) puts them back only over its own, as on a lost foreground:
    // any other settings are the shell's.
    ~KeyTerminal()
    {
        if (ever_taken && in_foreground(fd)) {
            (void)retry_on_eintr([&] { return tcsetattr(fd, TCSAFLUSH, &shared_with_handlers.settings_found); });
        } else if (ever_taken) {
            console::put_back_if_key_settings_on(fd);
        }
        std::atomic_signal_fence(std::memory_order_seq_cst);
        shared_with_handlers.terminal = -1;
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
        for (;;) {
            const bool dropping = state != WaitState::awaiting_key;
            const TerminalInput input = next_input(dropping ? std::optional(QUIET_TIME) : std::nullopt);
            if (input == TerminalInput::gone) {
                return;
            }
            if (input == TerminalInput::quiet) {
                if (state == WaitState::dropping_after_key) {
                    return;
                }
                state = WaitState::awaiting_key;
            } else if (state == WaitState::awaiting_key) {
                state = WaitState::dropping_after_key;
            }
        }
    }

private:
    // Waits for input, for ever or for `timeout`, and reads and drops it.
    // Stops, continues and a lost foreground are answered meanwhile. Input
    // is only read in the foreground: input seen from the background is the
    // shell's, which has taken the terminal back.
    TerminalInput next_input(std::optional<milliseconds> timeout)
    {
        const milliseconds time_to_wait = timeout.value_or(milliseconds::zero());
        auto deadline = Clock::now() + time_to_wait;
        for (;;) {
            const unsigned taken_before = times_taken;
            // Rounded up: a poll woken in the last part of a millisecond
            // then sleeps through to the deadline, rather than polling again
            // and again with no time left.
            const auto left = std::chrono::ceil<milliseconds>(deadline - Clock::now());
            const timespec slice =
                as_timespec(timeout ? std::clamp(left, milliseconds::zero(), FOREGROUND_CHECK) : FOREGROUND_CHECK);
            pollfd request{fd, POLLIN, 0};
            const int ready = console::poll_under_mask(request, slice, signals.polling_mask());
            if (ready < 0 && errno != EINTR) {
                return TerminalInput::gone;
            }
            if (ready < 0) {
                const bool terminal_had_again = answer_job_control();
                if (!terminal_had_again) {
                    return TerminalInput::gone;
                }
            }
            if (ready > 0 && (request.revents & POLLIN) == 0) {
                return TerminalInput::gone;
            }
            if (!in_foreground(fd)) {
                if (!give_back_lost_foreground()) {
                    return TerminalInput::gone;
                }
            } else if (ready > 0) {
                if (drop_input()) {
                    return TerminalInput::came;
                }
                // The terminal is gone, or the foreground was lost just
                // before the read, which then fails: the next round tells.
                if (in_foreground(fd)) {
                    return TerminalInput::gone;
                }
            }
            if (times_taken != taken_before) {
                // Taken again, after a stop or a lost foreground: the quiet
                // time starts anew.
                deadline = Clock::now() + time_to_wait;
            }
            if (timeout && Clock::now() >= deadline) {
                return TerminalInput::quiet;
            }
            // What was queued on taking the terminal again (a key held while
            // the program was brought forward) is typed ahead, and is
            // dropped from now on, as is what still comes of it, until the
            // terminal has been quiet: also where the key was awaited.
            if (!timeout && state != WaitState::awaiting_key) {
                return TerminalInput::came;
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
        ++times_taken;
        termios current{};
        if (!reach_foreground(fd) || tcgetattr(fd, &current) != 0) {
            return false;
        }
        if (!ever_taken || !console::same_settings(current, shared_with_handlers.key_settings)) {
            note_settings_found(current);
        }
        // The output drained but the input kept, so that it can be counted
        // in key mode, where a line not ended yet counts too.
        const bool set =
            as_foreground_job([&] { return tcsetattr(fd, TCSADRAIN, &shared_with_handlers.key_settings); });
        ever_taken = ever_taken || set;
        if (!set || !in_foreground(fd)) {
            return false;
        }
        if (state == WaitState::awaiting_key && input_queued()) {
            state = WaitState::dropping_typed_ahead;
        }
        return as_foreground_job([&] { return tcflush(fd, TCIFLUSH); }) && in_foreground(fd);
    }

    // Counted in key mode, where every byte counts: in line mode only whole
    // lines would, and the start of a line typed or pasted without its end,
    // or of one longer than the terminal holds, would then be taken for the
    // key once the terminal is in key mode.
    [[nodiscard]] bool input_queued() const
    {
        int bytes = 0;
        return ioctl(fd, FIONREAD, &bytes) == 0 && bytes > 0;
    }

    // Never half-written for a handler: no terminal is named meanwhile.
    void note_settings_found(const termios& found) const
    {
        shared_with_handlers.terminal = -1;
        std::atomic_signal_fence(std::memory_order_seq_cst);
        shared_with_handlers.settings_found = found;
        shared_with_handlers.key_settings = key_settings(found);
        std::atomic_signal_fence(std::memory_order_seq_cst);
        shared_with_handlers.terminal = fd;
    }

    // A stop asked for from outside puts the terminal back as it was found,
    // from the foreground only (while stopped, the terminal is the shell's,
    // and an ending signal leaves it alone), then stops the process by the
    // signal that asked, until it is continued. The terminal is then taken
    // again, as after any continue, also where the kernel discarded the stop
    // (an orphaned process group). False when the terminal cannot be had
    // again.
    [[nodiscard]] bool answer_job_control()
    {
        if (const int stop = shared_with_handlers.stop_asked; stop != 0) {
            shared_with_handlers.stop_asked = 0;
            console::put_back_if_in_foreground();
            signals.stop_by(stop);
            shared_with_handlers.continued = 1;
        }
        if (shared_with_handlers.continued != 0) {
            shared_with_handlers.continued = 0;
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
        console::put_back_if_key_settings_on(fd);
        return take();
    }

    int fd;
    const console::WaitSignals& signals;
    bool ever_taken = false;
    bool taken = false;
    unsigned times_taken = 0; // tried, at the start and after each continue
    // Input queued when the terminal is taken, at the start or after a
    // continue, is typed ahead, and so is what still comes of it; once the
    // key has come, what is queued then is dropped with what came with it.
    WaitState state = WaitState::awaiting_key;
};

// An asynchronous list of a shell without job control (a script's
// `survey < answers &`, or an interactive shell's after `set +m`) starts with
// SIGINT and SIGQUIT ignored, as POSIX has such a shell do, and stays in the
// shell's process group rather than leading one of its own: the shell goes
// on with the terminal meanwhile, or gives it back to its own shell once it
// ends, and has no key to give. A program found so waits for no key, as
// without a terminal. A job-control shell's jobs lead their process groups,
// and so does a program it starts with the two ignored (nohup ignores
// neither).
bool started_as_an_asynchronous_list()
{
    const auto ignored = [](int signal_number) {
        struct sigaction found {};
        return sigaction(signal_number, nullptr, &found) == 0 && found.sa_handler == SIG_IGN;
    };
    return ignored(SIGINT) && ignored(SIGQUIT) && getpgrp() != getpid();
}

// Whether the wait can poll the terminal at all: the form that polls by
// pselect() cannot poll a descriptor beyond those an fd_set holds (one
// opened by a program that inherited a thousand or so). Such a terminal is
// as none: the wait ends before it takes it, rather than at its first poll.
bool can_be_polled(int terminal, const console::SignalMask& mask)
{
    pollfd request{terminal, POLLIN, 0};
    return console::poll_under_mask(request, timespec{}, mask) >= 0 || errno == EINTR;
}

} // namespace

void wait_for_key()
{
    if (started_as_an_asynchronous_list()) {
        return;
    }
    const ControllingTerminal terminal;
    if (!terminal.is_open()) {
        return;
    }
    const console::WaitSignals signals;
    if (!can_be_polled(terminal.descriptor(), signals.polling_mask())) {
        return;
    }
    KeyTerminal keys(terminal.descriptor(), signals);
    if (!keys.is_taken()) {
        return;
    }
    keys.wait_for_one_key();
}
