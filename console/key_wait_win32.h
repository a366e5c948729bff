#pragma once

// The rules of the Windows key wait, apart from the console so that tables
// can test them: whether there is a keyboard to wait for at all, and which
// input records end the wait. Only a key pressed after the report counts,
// and the wait is over once that key is released, so that its repeats and
// its release are not left for the next program. The wait itself is given
// the console input and the clock it uses, so that tests can give it their
// own.

#include <windows.h>

#include <chrono>
#include <functional>
#include <optional>
#include <set>
#include <span>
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

// Whether the keyboard layout of the console's window makes a key a dead
// key, one that gives no character of its own but an accent on the next
// key's (on a French layout, ^ before e types e circumflex).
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

    // A record of the input typed ahead of the wait, which still comes as
    // it begins: a key pressed there counts as held from before until its
    // release comes, so that neither its repeats nor its release end the
    // wait; a key released there is no longer held.
    void see_typed_ahead(const INPUT_RECORD& record);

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

// A key pressed, or repeating as it is held: typing. Its release alone
// (the last answer's Enter let go) is not, nor are the events that are no
// key.
[[nodiscard]] bool is_key_down(const INPUT_RECORD& record);

// Records that come within this time of the one before belong together:
// with the key, the two halves of a surrogate pair, a paste, the key's
// release; before it, what was typed ahead and still comes (a paste still
// arriving, a key held with its repeats).
inline constexpr std::chrono::milliseconds QUIET_TIME{100};
// The longest the wait reads what comes with the key.
inline constexpr std::chrono::milliseconds LONGEST_DRAIN{1000};
// Input records read at a time: a paste comes as thousands.
inline constexpr std::size_t RECORDS_AT_A_TIME = 256;

// The console input as the key wait uses it.
class KeyWaitConsole {
public:
    KeyWaitConsole() = default;
    virtual ~KeyWaitConsole() = default;
    KeyWaitConsole(const KeyWaitConsole&) = delete;
    KeyWaitConsole& operator=(const KeyWaitConsole&) = delete;

    // Discards what input has come; true when a key was pressed in it
    // (is_key_down()).
    virtual bool discard_input() = 0;
    // Sets the console for the wait until the object is gone; false when
    // it cannot be set.
    [[nodiscard]] virtual bool set_for_the_wait() = 0;
    // True when input comes within the time given (none: for as long as it
    // takes); a time already past is no time at all.
    [[nodiscard]] virtual bool has_input_within(std::optional<std::chrono::milliseconds> time) = 0;
    // Reads what input has come, as many records as fit and at least one;
    // 0 when the console can no longer be read.
    [[nodiscard]] virtual std::size_t read(std::span<INPUT_RECORD> records) = 0;
};

// The console input device, CONIN$, which stays the operator's keyboard
// even when standard input comes from a file or a pipe. Set for the wait,
// every input mode is off (no line input, no echo, Ctrl-C read as a key)
// and QuickEdit too, so that a click in the window cannot start a selection
// that would swallow the key; the mode found goes back with the object.
class ConsoleInputForTheWait : public KeyWaitConsole {
public:
    ConsoleInputForTheWait();
    ~ConsoleInputForTheWait() override;
    ConsoleInputForTheWait(const ConsoleInputForTheWait&) = delete;
    ConsoleInputForTheWait& operator=(const ConsoleInputForTheWait&) = delete;

    bool discard_input() override;
    [[nodiscard]] bool set_for_the_wait() override;
    [[nodiscard]] bool has_input_within(std::optional<std::chrono::milliseconds> time) override;
    [[nodiscard]] std::size_t read(std::span<INPUT_RECORD> records) override;

private:
    HANDLE handle;
    bool mode_set = false;
};

using WaitClock = std::function<KeyWaitRule::Clock::time_point()>;

// The wait for one key on the console given, by the rule given, its times
// read on `now`. What was typed ahead is discarded before the console is set
// for the wait, so that a key pressed as soon as it is set counts; what
// still comes of it is dropped until the console has been quiet for
// QUIET_TIME. After the key, what comes with it is dropped until the
// console has been quiet again, for LONGEST_DRAIN at most, and what is still
// queued then is discarded.
void wait_for_key_on(KeyWaitConsole& console, KeyWaitRule& rule, const WaitClock& now);
