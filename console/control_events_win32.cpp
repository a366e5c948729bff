// The control events of the console, and the key wait's mode that they
// must put back, shared by the program's thread and the handler's.

#include "control_events_win32.h"

namespace {

// The handler's longest delay after the console read it cut short.
constexpr DWORD HANDLER_WITHIN_MS = 500;

// Guards what follows against the handler, which runs on a thread of its
// own.
SRWLOCK lock = SRWLOCK_INIT;
bool ending = false;
HANDLE input_changed = INVALID_HANDLE_VALUE;
DWORD mode_to_restore = 0;

// Set by the handler; made once, before it is installed.
HANDLE ended = nullptr;

class Locked {
public:
    Locked() { AcquireSRWLockExclusive(&lock); }
    ~Locked() { ReleaseSRWLockExclusive(&lock); }
    Locked(const Locked&) = delete;
    Locked& operator=(const Locked&) = delete;
};

// Every control event ends the program: the console's input mode goes back
// first, then the system's own handling ends the process.
BOOL WINAPI end_with_the_mode_as_found(DWORD /*event*/)
{
    {
        const Locked locked;
        ending = true;
        if (input_changed != INVALID_HANDLE_VALUE) {
            (void)SetConsoleMode(input_changed, mode_to_restore);
            input_changed = INVALID_HANDLE_VALUE;
        }
    }
    (void)SetEvent(ended);
    return FALSE;
}

} // namespace

void watch_control_events()
{
    static const bool watching = [] {
        ended = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        return ended != nullptr && SetConsoleCtrlHandler(end_with_the_mode_as_found, TRUE) != 0;
    }();
    (void)watching;
}

bool cut_short_by_a_control_event()
{
    return ended != nullptr && WaitForSingleObject(ended, HANDLER_WITHIN_MS) == WAIT_OBJECT_0;
}

void wait_to_be_ended()
{
    for (;;) {
        Sleep(INFINITE);
    }
}

bool set_mode_for_the_wait(HANDLE input, DWORD wait_mode, DWORD mode_to_put_back)
{
    watch_control_events();
    const Locked locked;
    if (ending) {
        wait_to_be_ended();
    }
    if (SetConsoleMode(input, wait_mode) == 0) {
        return false;
    }
    input_changed = input;
    mode_to_restore = mode_to_put_back;
    return true;
}

void put_back_mode_after_the_wait()
{
    const Locked locked;
    if (input_changed != INVALID_HANDLE_VALUE) {
        (void)SetConsoleMode(input_changed, mode_to_restore);
        input_changed = INVALID_HANDLE_VALUE;
    }
}
