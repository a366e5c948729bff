// The signals of the key wait on POSIX systems: the handlers, the state they
// share with the wait, and the signals' default actions. See
// doc/terminal.md.

#include "wait_signals_posix.h"
#include "retry_on_eintr_posix.h"

#include <algorithm>
#include <array>
#include <iterator>

#include <unistd.h>

namespace console {

SharedWithHandlers shared_with_handlers;

bool in_foreground(int terminal)
{
    return tcgetpgrp(terminal) == getpgrp();
}

bool same_settings(const termios& one, const termios& other)
{
    return one.c_iflag == other.c_iflag && one.c_oflag == other.c_oflag && one.c_cflag == other.c_cflag &&
           one.c_lflag == other.c_lflag && std::equal(std::begin(one.c_cc), std::end(one.c_cc), std::begin(other.c_cc));
}

void put_back_if_key_settings_on(int terminal)
{
    termios current{};
    if (tcgetattr(terminal, &current) == 0 && same_settings(current, shared_with_handlers.key_settings)) {
        (void)retry_on_eintr([&] { return tcsetattr(terminal, TCSANOW, &shared_with_handlers.settings_found); });
    }
}

void put_back_if_in_foreground()
{
    const int terminal = shared_with_handlers.terminal;
    if (terminal >= 0 && in_foreground(terminal)) {
        put_back_if_key_settings_on(terminal);
    }
}

namespace {

extern "C" void put_back_and_end(int signal_number)
{
    put_back_if_in_foreground();
    // SA_RESETHAND has put back the default action: the signal, pending until
    // the handler returns, then ends the process as it would have (with a core
    // dump where that is its default; a fault comes back the same way).
    (void)raise(signal_number);
}

extern "C" void note_stop(int signal_number)
{
    shared_with_handlers.stop_asked = signal_number;
}

extern "C" void note_continue(int /*signal_number*/)
{
    shared_with_handlers.continued = 1;
}

// The signals whose default action is not to end the process, and what it
// is instead; every other signal ends it. Each row says where it comes
// from; a system's own signals are told apart by its compiler's name for
// it, as their numbers differ (SIGPOLL, for one, is macOS's SIGEMT, which
// ends the process).
struct Default {
    int signal_number;
    // cppcheck-suppress unusedStructMember ; read through the entry found below
    DefaultAction action;
};
constexpr std::array NOT_ENDING = std::to_array<Default>({
    // POSIX's table of signals (<signal.h>): the stops, the continue, and
    // SIGCHLD and SIGURG ignored; SIGWINCH ignored too, in POSIX.1-2024 and
    // on every system here (Linux's signal(7), the BSDs' and macOS's
    // signal(3) or signal(7)).
    {SIGSTOP, DefaultAction::stop}, {SIGTSTP, DefaultAction::stop}, {SIGTTIN, DefaultAction::stop},
        {SIGTTOU, DefaultAction::stop}, {SIGCONT, DefaultAction::go_on}, {SIGCHLD, DefaultAction::go_on},
        {SIGURG, DefaultAction::go_on}, {SIGWINCH, DefaultAction::go_on},
#if defined(__APPLE__) || defined(__FreeBSD__) || defined(__NetBSD__) || defined(__OpenBSD__) || defined(__DragonFly__)
        // Discarded, where Linux ends the process (SIGIO) or has no such signal
        // (SIGINFO): macOS's, FreeBSD's, OpenBSD's and DragonFly's signal(3),
        // NetBSD's signal(7).
        {SIGIO, DefaultAction::go_on}, {SIGINFO, DefaultAction::go_on},
#endif
#ifdef __NetBSD__
        // NetBSD's signal(7) and its kernel's table (sigprop in
        // sys/signalvar.h): SIGPWR (32), power failure, is ignored.
        {SIGPWR, DefaultAction::go_on},
#endif
#ifdef __OpenBSD__
        // OpenBSD's signal(3) and its kernel's table (sigprop in
        // sys/signalvar.h): SIGTHR (32), the thread library's, is discarded.
        {SIGTHR, DefaultAction::go_on},
#endif
    // No row for FreeBSD's SIGTHR (32) and SIGLIBRT (33): its signal(3)
    // says both terminate the process, as its kernel does with every signal
    // past SIGUSR2, where its table (sigproptbl in kern_sig.c) ends. Nor for
    // DragonFly's signals past SIGUSR2, which are taken to end the process
    // too (as for any signal not in this table): the wait then puts the
    // terminal back first, where a signal taken to go on that ended the
    // process would leave it in key mode.
});

// Stops asked for from outside, and the continue after any stop.
constexpr std::array STOP_SIGNALS{SIGTSTP, SIGTTIN, SIGTTOU};

} // namespace

DefaultAction default_action(int signal_number)
{
    const auto* const found = std::find_if(NOT_ENDING.begin(), NOT_ENDING.end(),
                                           [&](const Default& entry) { return entry.signal_number == signal_number; });
    return found == NOT_ENDING.end() ? DefaultAction::end : found->action;
}

// SIGRTMAX where the system has real-time signals; elsewhere the last that
// its sigset_t takes (NSIG, which would tell too, is no POSIX name).
int last_signal()
{
#ifdef SIGRTMAX
    return std::min(static_cast<int>(SIGRTMAX), SignalMask::CAPACITY);
#else
    sigset_t set;
    (void)sigemptyset(&set);
    int last = 0;
    for (int signal_number = 1; signal_number <= SignalMask::CAPACITY; ++signal_number) {
        if (sigaddset(&set, signal_number) == 0) {
            last = signal_number;
        }
    }
    return last;
#endif
}

// SIGKILL ends the process too, but cannot be caught.
WaitSignals::WaitSignals()
{
    found_actions.reserve(static_cast<std::size_t>(last_signal()));
    for (int signal_number = 1; signal_number <= last_signal(); ++signal_number) {
        if (signal_number != SIGKILL && default_action(signal_number) == DefaultAction::end &&
            install(signal_number, put_back_and_end, static_cast<int>(SA_RESETHAND)) == Handler::refused) {
            held_off.add(signal_number);
        }
    }
    SignalMask job_control = mask_of(SIGCONT);
    for (const int signal_number : STOP_SIGNALS) {
        (void)install(signal_number, note_stop, 0);
        job_control.add(signal_number);
    }
    (void)install(SIGCONT, note_continue, 0);
    mask_found = change_blocked_signals(SIG_BLOCK, job_control | held_off);
}

// The handlers go first, so that no stop let through by the mask lands in a
// handler that is about to go.
WaitSignals::~WaitSignals()
{
    for (const Found& found : found_actions) {
        (void)sigaction(found.signal_number, &found.action, nullptr);
    }
    (void)change_blocked_signals(SIG_SETMASK, mask_found);
}

// The signal, blocked, is made pending with its default action for this
// stop alone, then let through with the polling mask: it stops the process
// inside that call, and once the process is continued SIGCONT, let through
// too, runs note_continue. Where the kernel discards the stop (an orphaned
// process group), the call returns at once. The mask and our handler are
// then put back.
void WaitSignals::stop_by(int signal_number) const
{
    struct sigaction stop {};
    struct sigaction ours {};
    stop.sa_handler = SIG_DFL;
    (void)sigaction(signal_number, &stop, &ours);
    (void)raise(signal_number);
    // cppcheck-suppress unreachableCode ; raise() returns at once: the signal is blocked
    const SignalMask blocked = change_blocked_signals(SIG_SETMASK, polling_mask());
    (void)change_blocked_signals(SIG_SETMASK, blocked);
    (void)sigaction(signal_number, &ours, nullptr);
}

// A signal the C library keeps for itself refuses a handler: its action
// cannot even be read. One found ignored is left so.
WaitSignals::Handler WaitSignals::install(int signal_number, void (*handler)(int), int flags)
{
    struct sigaction found {};
    if (sigaction(signal_number, nullptr, &found) != 0) {
        return Handler::refused;
    }
    struct sigaction action {};
    action.sa_handler = handler;
    action.sa_flags = flags;
    sigfillset(&action.sa_mask);
    if (found.sa_handler == SIG_IGN || sigaction(signal_number, &action, nullptr) != 0) {
        return Handler::left_as_found;
    }
    found_actions.push_back({signal_number, found});
    return Handler::installed;
}

} // namespace console
