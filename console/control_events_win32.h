#pragma once

// Ctrl-C, Ctrl-Break and the closing of the console window end the program
// on a thread the system starts for them, while the program's own thread
// goes on: a console read comes back early, and the key wait may be about
// to change the console's mode. These keep the two apart, so that the
// program ends with the console's mode as found and says nothing of the
// read that was cut short.

#include <windows.h>

// From now on, a control event puts back a mode the key wait has set before
// the system ends the program. Once: later calls do nothing.
void watch_control_events();

// After a console read that came back with nothing: true when a control
// event cut it short, and is ending the program. The handler may run a
// little after the read returns, so it is given a moment; the end of the
// input typed at the console (Ctrl-Z, Enter) waits that moment too.
[[nodiscard]] bool cut_short_by_a_control_event();

// Never returns: the process is being ended by a control event.
[[noreturn]] void wait_to_be_ended();

// Sets the key wait's mode on the console input and keeps the mode to put
// back for the handler, unless a control event is ending the program (then
// it waits to be ended). False when the console refused the mode.
[[nodiscard]] bool set_mode_for_the_wait(HANDLE input, DWORD wait_mode, DWORD mode_to_put_back);

// Puts the mode back that set_mode_for_the_wait() kept.
void put_back_mode_after_the_wait();
