#pragma once

// The signals of the key wait: every signal that would end the process puts
// the terminal back first, and stops and continues are noted for the wait to
// answer in its own time. What each signal does during the wait, and why:
// doc/terminal.md.

#include "signal_mask.h"

#include <csignal>
#include <cstddef>
#include <vector>

#include <termios.h>

namespace console {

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
extern SharedWithHandlers shared_with_handlers;

// These four are safe in a signal handler.
bool in_foreground(int terminal);

bool same_settings(const termios& one, const termios& other);

// Puts the settings found back on `terminal`, but only where it still has
// the wait's own: any others on it are someone else's (the shell's, or the
// operator's, set while the program was stopped) and stay.
void put_back_if_key_settings_on(int terminal);

// Puts the settings found back on the terminal named to the handlers, but
// only from the foreground: from the background the change would stop the
// process, or overwrite the settings of another job.
void put_back_if_in_foreground();

// What a signal does to the process when its action is the default.
enum class DefaultAction { end, stop, go_on };

// As this system documents it.
DefaultAction default_action(int signal_number);

// The highest signal number there is here, real-time signals included.
int last_signal();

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
    WaitSignals();
    ~WaitSignals();
    WaitSignals(const WaitSignals&) = delete;
    WaitSignals& operator=(const WaitSignals&) = delete;

    // The mask to poll the terminal with, under which stops and continues
    // get through (as far as they did when the wait began) and the signals
    // held off stay so.
    [[nodiscard]] SignalMask polling_mask() const { return mask_found | held_off; }

    // Stops the process by `signal_number` as its default action would,
    // until it is continued.
    void stop_by(int signal_number) const;

private:
    enum class Handler { installed, left_as_found, refused };
    Handler install(int signal_number, void (*handler)(int), int flags);

    struct Found {
        int signal_number;
        struct sigaction action;
    };
    std::vector<Found> found_actions;
    SignalMask held_off;
    SignalMask mask_found;
};

} // namespace console
