// The key wait on Windows. The key is read from the console input device,
// CONIN$, which stays the operator's keyboard even when standard input comes
// from a file or a pipe.
//
// The wait is for a key pressed after the report: what was typed ahead is
// discarded as the wait begins, and what still comes of it (a paste still
// arriving) is dropped until the console has been quiet for a moment; a key
// already held down then (the last answer's Enter) does not count, and the
// key pressed ends the wait once it is released, however long it is held
// (up to a bound), so that its repeats are read at any repeat speed.
// Whatever comes with the key (the second half of a surrogate pair, the
// rest of a paste) is read and dropped until the console has been quiet for
// a moment, so that nothing of either is left for the next program; for a
// moment only, so what is still queued then is discarded unread.

#include "console.h"
#include "control_events_win32.h"
#include "key_wait_win32.h"

#include <windows.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <optional>
#include <set>
#include <string_view>

namespace {

// The mode to put back for the mode found. Windows' console host keeps
// QuickEdit, Insert and AutoPosition as one group with
// ENABLE_EXTENDED_FLAGS: it reports them only after a SetConsoleMode that
// carried the flag, and a SetConsoleMode without it leaves them as they are.
// A mode found without the flag says nothing of them, and the wait, which
// switches all three off, puts them back as the console has them by
// default, on. A mode found with the flag goes back exactly.
DWORD mode_to_put_back(DWORD found)
{
    if ((found & ENABLE_EXTENDED_FLAGS) != 0) {
        return found;
    }
    return found | ENABLE_EXTENDED_FLAGS | ENABLE_QUICK_EDIT_MODE | ENABLE_INSERT_MODE | ENABLE_AUTO_POSITION;
}

// The keys down now, as the system has them.
std::set<WORD> keys_down()
{
    std::set<WORD> down;
    for (int virtual_key = 1; virtual_key < 255; ++virtual_key) {
        if ((static_cast<unsigned short>(GetAsyncKeyState(virtual_key)) & 0x8000U) != 0) {
            down.insert(static_cast<WORD>(virtual_key));
        }
    }
    return down;
}

// The window station is shown: the interactive one, not a service's or a
// scheduled task's (nor an SSH session's, which runs among the services).
bool window_station_is_visible()
{
    USEROBJECTFLAGS flags{};
    DWORD needed = 0;
    const HWINSTA station = GetProcessWindowStation();
    return station == nullptr ||
           GetUserObjectInformationW(station, UOI_FLAGS, &flags, sizeof flags, &needed) == FALSE ||
           (flags.dwFlags & WSF_VISIBLE) != 0;
}

// Somebody can type into the console: it has a real window (Windows 10 1809
// returns a stale handle for a process started with CREATE_NO_WINDOW), and
// that window is a pseudo console's or is on a window station that is shown.
bool has_a_keyboard()
{
    const HWND window = GetConsoleWindow();
    if (window == nullptr || IsWindow(window) == FALSE) {
        return false;
    }
    std::array<wchar_t, 64> name{};
    const int length = GetClassNameW(window, name.data(), static_cast<int>(name.size()));
    return can_be_typed_into(std::wstring_view(name.data(), static_cast<std::size_t>(std::max(length, 0))),
                             window_station_is_visible(), IsWindowVisible(window) != FALSE);
}

std::chrono::milliseconds time_until(KeyWaitRule::Clock::time_point when, const WaitClock& now)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(when - now());
}

using Records = std::array<INPUT_RECORD, RECORDS_AT_A_TIME>;

// What still comes of the input typed ahead is dropped, its keys noted by
// the rule, until the console has been quiet. False when the console is
// gone.
bool drop_typed_ahead(KeyWaitConsole& console, KeyWaitRule& rule)
{
    Records records{};
    while (console.has_input_within(QUIET_TIME)) {
        const std::size_t count = console.read(records);
        if (count == 0) {
            return false;
        }
        std::for_each_n(records.begin(), count, [&](const INPUT_RECORD& record) { rule.see_typed_ahead(record); });
    }
    return true;
}

// Reads until the rule sees the key, or its deadline passes; false when
// the console is gone first. The records read with the key in the same
// batch came with it.
bool read_the_key(KeyWaitConsole& console, KeyWaitRule& rule, const WaitClock& now)
{
    Records records{};
    for (;;) {
        const auto deadline = rule.deadline();
        const auto left = deadline ? std::optional(time_until(*deadline, now)) : std::nullopt;
        if (!console.has_input_within(left)) {
            // A key whose release went elsewhere, or held too long; with no
            // key pressed, the console is gone.
            return deadline.has_value();
        }
        const std::size_t count = console.read(records);
        if (count == 0) {
            return false;
        }
        const auto when = now();
        for (std::size_t record = 0; record < count; ++record) {
            if (rule.see(records[record], when) == KeyWaitRule::Verdict::done) {
                return true;
            }
        }
    }
}

// Reads and drops what input has come, up to a batch; false when the
// console can no longer be read.
bool drop_some(KeyWaitConsole& console)
{
    Records records{};
    return console.read(records) > 0;
}

} // namespace

ConsoleInputForTheWait::ConsoleInputForTheWait()
    : handle(CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_EXISTING, 0, nullptr))
{}

ConsoleInputForTheWait::~ConsoleInputForTheWait()
{
    if (handle == INVALID_HANDLE_VALUE) {
        return;
    }
    if (mode_set) {
        put_back_mode_after_the_wait();
    }
    (void)CloseHandle(handle);
}

bool ConsoleInputForTheWait::discard_input()
{
    // A look at the first batch is enough: keys typed come by the dozen.
    Records records{};
    DWORD count = 0;
    const bool typed = PeekConsoleInputW(handle, records.data(), static_cast<DWORD>(records.size()), &count) != 0 &&
                       std::any_of(records.begin(), records.begin() + count, is_key_down);
    (void)FlushConsoleInputBuffer(handle);
    return typed;
}

bool ConsoleInputForTheWait::set_for_the_wait()
{
    DWORD found = 0;
    if (handle == INVALID_HANDLE_VALUE || GetConsoleMode(handle, &found) == 0) {
        return false;
    }
    mode_set = set_mode_for_the_wait(handle, ENABLE_EXTENDED_FLAGS, mode_to_put_back(found));
    return mode_set;
}

bool ConsoleInputForTheWait::has_input_within(std::optional<std::chrono::milliseconds> time)
{
    const DWORD timeout = time ? static_cast<DWORD>(std::max<long long>(time->count(), 0)) : INFINITE;
    return WaitForSingleObject(handle, timeout) == WAIT_OBJECT_0;
}

std::size_t ConsoleInputForTheWait::read(std::span<INPUT_RECORD> records)
{
    DWORD count = 0;
    return ReadConsoleInputW(handle, records.data(), static_cast<DWORD>(records.size()), &count) != 0 ? count : 0;
}

void wait_for_key_on(KeyWaitConsole& console, KeyWaitRule& rule, const WaitClock& now)
{
    // What was typed ahead goes before the mode changes: from then on, to
    // anyone watching the console, the wait has begun, and a key pressed
    // then must count.
    const bool typed_ahead = console.discard_input();
    if (!console.set_for_the_wait() || (typed_ahead && !drop_typed_ahead(console, rule)) ||
        !read_the_key(console, rule, now)) {
        return;
    }
    // Not for ever: a key still held repeats for as long as it is, and a
    // paste may hold more than can be read in that time. The deadline ends
    // the reading even while records keep coming, and what is still queued
    // then is discarded with the rest.
    const auto drain_end = now() + LONGEST_DRAIN;
    while (console.has_input_within(std::min(QUIET_TIME, time_until(drain_end, now))) && now() < drain_end &&
           drop_some(console)) {}
    (void)console.discard_input();
}

void wait_for_key()
{
    if (!has_a_keyboard()) {
        return;
    }
    // The keys held from before are those down before the typed-ahead
    // input is discarded: a key pressed after that is pressed during the
    // wait, and its press is still to be read.
    KeyWaitRule rule(keys_down());
    ConsoleInputForTheWait console;
    wait_for_key_on(console, rule, KeyWaitRule::Clock::now);
}
