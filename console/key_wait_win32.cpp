// The key wait on Windows. The key is read from the console input device,
// CONIN$, which stays the operator's keyboard even when standard input comes
// from a file or a pipe.
//
// The wait is for a key pressed after the report: what was typed ahead is
// discarded as the wait begins, a key already held down then (the last
// answer's Enter) does not count, and the key pressed ends the wait once it
// is released, however long it is held (up to a bound), so that its repeats
// are read at any repeat speed. Whatever comes with the key (the second half
// of a surrogate pair, the rest of a paste) is read and dropped until the
// console has been quiet for a moment, so that nothing of either is left for
// the next program; for a moment only, so what is still queued then is
// discarded unread.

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

// Events that come within this time of the one before belong to the same key
// press: the two halves of a surrogate pair, a paste, a key's release.
constexpr std::chrono::milliseconds QUIET_TIME{100};
// The longest the wait reads what comes with the key.
constexpr std::chrono::milliseconds LONGEST_DRAIN{1000};
// Input records read at a time while they are dropped: a paste comes as
// thousands.
constexpr DWORD DROPPED_AT_A_TIME = 256;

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

// The console input, open for the duration of the wait, with every input
// mode off (no line input, no echo, Ctrl-C read as a key) and QuickEdit off
// too, so that a click in the window cannot start a selection that would
// swallow the key. What was typed ahead is discarded as it opens; the mode
// found is put back and the handle closed on leaving the scope.
class RawConsoleInput {
public:
    RawConsoleInput()
        : handle(CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                             OPEN_EXISTING, 0, nullptr))
    {
        DWORD found = 0;
        if (handle == INVALID_HANDLE_VALUE || !GetConsoleMode(handle, &found)) {
            return;
        }
        // What was typed ahead goes before the mode changes: from then on,
        // to anyone watching the console, the wait has begun, and a key
        // pressed then must count.
        discard_input();
        raw = set_mode_for_the_wait(handle, ENABLE_EXTENDED_FLAGS, mode_to_put_back(found));
    }
    ~RawConsoleInput()
    {
        if (handle == INVALID_HANDLE_VALUE) {
            return;
        }
        if (raw) {
            put_back_mode_after_the_wait();
        }
        (void)CloseHandle(handle);
    }
    RawConsoleInput(const RawConsoleInput&) = delete;
    RawConsoleInput& operator=(const RawConsoleInput&) = delete;

    [[nodiscard]] bool is_raw() const { return raw; }

    // One input record; false when the console can no longer be read.
    [[nodiscard]] bool read(INPUT_RECORD& record) const
    {
        DWORD count = 0;
        return ReadConsoleInputW(handle, &record, 1, &count) != 0 && count == 1;
    }

    // True when an input record comes within the time given (none: for
    // as long as it takes).
    [[nodiscard]] bool has_input_within(std::optional<std::chrono::milliseconds> time) const
    {
        const DWORD timeout = time ? static_cast<DWORD>(std::max<long long>(time->count(), 0)) : INFINITE;
        return WaitForSingleObject(handle, timeout) == WAIT_OBJECT_0;
    }

    // Reads and drops what input has come, up to a batch; false when the
    // console can no longer be read.
    [[nodiscard]] bool drop_some() const
    {
        std::array<INPUT_RECORD, DROPPED_AT_A_TIME> records{};
        DWORD count = 0;
        return ReadConsoleInputW(handle, records.data(), DROPPED_AT_A_TIME, &count) != 0 && count > 0;
    }

    void discard_input() const { (void)FlushConsoleInputBuffer(handle); }

private:
    HANDLE handle;
    bool raw = false;
};

std::chrono::milliseconds time_until(KeyWaitRule::Clock::time_point when)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(when - KeyWaitRule::Clock::now());
}

} // namespace

void wait_for_key()
{
    if (!has_a_keyboard()) {
        return;
    }
    // The keys held from before are those down before the typed-ahead
    // input is discarded: a key pressed after that is pressed during the
    // wait, and its press is still to be read.
    KeyWaitRule rule(keys_down());
    const RawConsoleInput console;
    if (!console.is_raw()) {
        return;
    }
    for (;;) {
        const auto deadline = rule.deadline();
        const auto left = deadline ? std::optional(time_until(*deadline)) : std::nullopt;
        INPUT_RECORD record{};
        if (!console.has_input_within(left)) {
            if (!deadline) {
                return; // the console is gone
            }
            break; // a key whose release went elsewhere, or held too long
        }
        if (!console.read(record)) {
            return;
        }
        if (rule.see(record, KeyWaitRule::Clock::now()) == KeyWaitRule::Verdict::done) {
            break;
        }
    }
    // Not for ever: a key still held repeats for as long as it is, and a
    // paste may hold more than can be read in that time. The deadline ends
    // the reading even while records keep coming, and what is still queued
    // then is discarded with the rest.
    const auto drain_end = KeyWaitRule::Clock::now() + LONGEST_DRAIN;
    while (console.has_input_within(std::min(QUIET_TIME, time_until(drain_end))) &&
           KeyWaitRule::Clock::now() < drain_end && console.drop_some()) {}
    console.discard_input();
}
