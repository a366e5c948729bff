#pragma once

// The rules of the Windows key wait, apart from the console so that tables
// can test them: whether there is a keyboard to wait for at all, and which
// input records end the wait. Only a key pressed after the report counts,
// and the wait is over once that key is released, so that its repeats and
// its release are not left for the next program.

#include <windows.h>

#include <chrono>
#include <functional>
#include <optional>
#include <set>
#include <string_view>

// The class of the window that Windows' console host gives a pseudo
// console: never shown, it stands for a terminal somewhere else (a terminal
// window, an editor's terminal, the far end of an SSH connection) that types
// into the console.
inline constexpr std::wstring_view PSEUDO_CONSOLE_WINDOW = L"PseudoConsoleWindow";

// The class of the console host's own window, the classic console window.
inline constexpr std::wstring_view CLASSIC_CONSOLE_WINDOW = L"ConsoleWindowClass";

// Whether somebody can type into a console with a window of this class, on a
// window station shown or not, the window itself shown or not. On a station
// nobody sees (a service's, a scheduled task's, an SSH session's), only a
// pseudo console has a keyboard behind it; a console window of its own
// there is hidden from everyone. A classic console window started hidden
// cannot take the keyboard either. The window of a pseudo console is never
// shown, and that of another host may stand for a terminal elsewhere: only
// the classic window's own visibility says whether it can be typed into.
[[nodiscard]] bool can_be_typed_into(std::wstring_view console_window_class, bool window_station_visible,
                                     bool window_visible);

// Whether the keyboard layout in use makes a key a dead key, one that gives
// no character of its own but an accent on the next key's (on a French
// layout, ^ before e types e circumflex).
[[nodiscard]] bool is_dead_key_of_the_layout(WORD virtual_key);

class KeyWaitRule {
public:
    using Clock = std::chrono::steady_clock;
    enum class Verdict { go_on, done };
    using DeadKeys = std::function<bool(WORD virtual_key)>;

    // Windows repeats a held key first after at most 1 s, then at least
    // every 400 ms (its slowest keyboard settings): a key pressed that has
    // not come again for this long is no longer held, its release went
    // elsewhere (another window took the keyboard).
    static constexpr std::chrono::milliseconds NEXT_REPEAT_WITHIN{1500};
    // A key held down this long ends the wait even though it still repeats
    // (it is stuck, or something lies on the keyboard).
    static constexpr std::chrono::milliseconds LONGEST_PRESS{5000};

    // The virtual keys found down as the wait begins, such as the Enter of
    // the last answer, still held: their repeats and their releases are no
    // key press. A dead key is no key press either: it would end the wait
    // with its accent still pending, to fall on the next program's first
    // key.
    explicit KeyWaitRule(std::set<WORD> keys_down_at_start,
                         DeadKeys dead_keys_of_the_layout = is_dead_key_of_the_layout);

    Verdict see(const INPUT_RECORD& record, Clock::time_point when);

    // When the wait is over if no record ends it before: a key pressed and
    // held. Nothing while no key has been pressed.
    [[nodiscard]] std::optional<Clock::time_point> deadline() const;

private:
    std::set<WORD> held_from_before;
    DeadKeys is_dead_key;
    std::optional<WORD> pressed;
    Clock::time_point pressed_at{};
    Clock::time_point last_seen_down{};
};
