// The console on Windows. Standard input is read from its handle, as bytes,
// unless it is the console itself, read through the C runtime.
//
// The key is read from the console input device, CONIN$, which stays the
// operator's keyboard even when standard input comes from a file or a pipe.
//
// The wait is for a key pressed after the report: what was typed ahead is
// discarded as the wait begins, a key already held down then (the last
// answer's Enter) does not count, and the key pressed ends the wait once it
// is released, however long it is held (up to a bound), so that its repeats
// are read at any repeat speed. Whatever comes with the key (the second half
// of a surrogate pair, the rest of a paste) is read and dropped until the
// console has been quiet for a moment, so that nothing of either is left for
// the next program.

#include "console.h"
#include "key_wait_win32.h"

#include <windows.h>

#include <shellapi.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>

#include <io.h>

namespace {

// Events that come within this time of the one before belong to the same key
// press: the two halves of a surrogate pair, a paste, a key's release.
constexpr std::chrono::milliseconds QUIET_TIME{100};
// The longest the wait reads what comes with the key.
constexpr std::chrono::milliseconds LONGEST_DRAIN{1000};

// Shared with the console control handler, which runs on a thread of its own:
// written before the handler is installed.
HANDLE input_to_restore = INVALID_HANDLE_VALUE;
DWORD mode_to_restore = 0;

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

// Ctrl-Break, or the console window closing, ends the process during the wait:
// put the console's input mode back first, then let the default handling go on.
BOOL WINAPI restore_mode_on_exit(DWORD /*event*/)
{
    SetConsoleMode(input_to_restore, mode_to_restore);
    return FALSE;
}

// Keys that give neither a character nor an extended key when pressed alone.
bool is_lone_modifier(WORD virtual_key)
{
    switch (virtual_key) {
    case VK_SHIFT:
    case VK_LSHIFT:
    case VK_RSHIFT:
    case VK_CONTROL:
    case VK_LCONTROL:
    case VK_RCONTROL:
    case VK_MENU:
    case VK_LMENU:
    case VK_RMENU:
    case VK_LWIN:
    case VK_RWIN:
    case VK_CAPITAL:
    case VK_NUMLOCK:
    case VK_SCROLL:
        return true;
    default:
        return false;
    }
}

// A digit of the numeric keypad, with Num Lock on or off; the arrow and
// editing keys of their own block come as extended keys.
bool is_keypad_digit(const KEY_EVENT_RECORD& key)
{
    if (key.wVirtualKeyCode >= VK_NUMPAD0 && key.wVirtualKeyCode <= VK_NUMPAD9) {
        return true;
    }
    if ((key.dwControlKeyState & ENHANCED_KEY) != 0) {
        return false;
    }
    switch (key.wVirtualKeyCode) {
    case VK_INSERT:
    case VK_END:
    case VK_DOWN:
    case VK_NEXT:
    case VK_LEFT:
    case VK_CLEAR:
    case VK_RIGHT:
    case VK_HOME:
    case VK_UP:
    case VK_PRIOR:
        return true;
    default:
        return false;
    }
}

// The press of a key that counts: one that gives a character or an
// extended key. Lone modifiers do not; nor do the keypad digits typed with
// Alt held to compose a character, which comes with the release of Alt.
bool is_counted_press(const KEY_EVENT_RECORD& key)
{
    const bool alt_held = (key.dwControlKeyState & (LEFT_ALT_PRESSED | RIGHT_ALT_PRESSED)) != 0;
    if (alt_held && is_keypad_digit(key)) {
        return false;
    }
    return key.uChar.UnicodeChar != 0 || !is_lone_modifier(key.wVirtualKeyCode);
}

// The release of Alt that carries the character composed on the keypad.
bool is_composed_character(const KEY_EVENT_RECORD& key)
{
    return !key.bKeyDown && key.wVirtualKeyCode == VK_MENU && key.uChar.UnicodeChar != 0;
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
                             window_station_is_visible());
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
        if (handle == INVALID_HANDLE_VALUE || !GetConsoleMode(handle, &saved_mode)) {
            return;
        }
        input_to_restore = handle;
        mode_to_restore = mode_to_put_back(saved_mode);
        handler_installed = SetConsoleCtrlHandler(restore_mode_on_exit, TRUE) != 0;
        // What was typed ahead goes before the mode changes: from then on,
        // to anyone watching the console, the wait has begun, and a key
        // pressed then must count.
        discard_input();
        raw = SetConsoleMode(handle, ENABLE_EXTENDED_FLAGS) != 0;
    }
    ~RawConsoleInput()
    {
        if (handle == INVALID_HANDLE_VALUE) {
            return;
        }
        if (raw) {
            SetConsoleMode(handle, mode_to_restore);
        }
        if (handler_installed) {
            SetConsoleCtrlHandler(restore_mode_on_exit, FALSE);
        }
        CloseHandle(handle);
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

    void discard_input() const { FlushConsoleInputBuffer(handle); }

private:
    HANDLE handle;
    DWORD saved_mode = 0;
    bool handler_installed = false;
    bool raw = false;
};

// The text with every surrogate that is not half of a pair (which UTF-8
// cannot hold) taken as U+FFFD, the replacement character, so that the
// operator still sees that something stood there.
std::wstring with_lone_surrogates_replaced(std::wstring text)
{
    constexpr wchar_t REPLACEMENT_CHARACTER = 0xFFFD;
    for (std::size_t at = 0; at < text.size(); ++at) {
        if (IS_HIGH_SURROGATE(text[at]) && at + 1 < text.size() && IS_LOW_SURROGATE(text[at + 1])) {
            ++at;
        } else if (IS_HIGH_SURROGATE(text[at]) || IS_LOW_SURROGATE(text[at])) {
            text[at] = REPLACEMENT_CHARACTER;
        }
    }
    return text;
}

std::string as_utf8(const wchar_t* argument)
{
    const std::wstring text = with_lone_surrogates_replaced(argument);
    const auto length = static_cast<int>(text.size());
    const int size = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text.data(), length, nullptr, 0, nullptr, nullptr);
    std::string bytes(static_cast<std::size_t>(std::max(size, 0)), '\0');
    WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text.data(), length, bytes.data(), size, nullptr, nullptr);
    return bytes;
}

struct LocalMemoryRelease {
    void operator()(LPWSTR* memory) const { LocalFree(memory); }
};

std::chrono::milliseconds time_until(KeyWaitRule::Clock::time_point when)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(when - KeyWaitRule::Clock::now());
}

} // namespace

// From the command line as UTF-16, not from the C runtime's arguments, which
// come through the ANSI code page: it loses what the code page lacks, and
// maps some characters to look-alikes ("\uFF0F\uFF1F" to "/?").
std::vector<std::string> program_arguments(int argc, char** argv)
{
    int count = 0;
    const std::unique_ptr<LPWSTR, LocalMemoryRelease> arguments(CommandLineToArgvW(GetCommandLineW(), &count));
    if (!arguments) {
        return argc <= 1 ? std::vector<std::string>{} : std::vector<std::string>(argv + 1, argv + argc);
    }
    std::vector<std::string> texts;
    for (int at = 1; at < count; ++at) {
        texts.push_back(as_utf8(arguments.get()[at]));
    }
    return texts;
}

StandardStreams::StandardStreams() = default;

StandardStreams::~StandardStreams() = default;

// The C runtime's reasons come in one language only.
std::string system_reason(std::error_code failure)
{
    return failure.message();
}

// At the console, through the C runtime in text mode, in which Ctrl-Z and
// Enter end the input. Anything else straight from the handle, as it is (a
// Ctrl-Z byte in a file is ordinary bad input, as elsewhere), so that a
// standard input that is missing or cannot be read fails with the system's
// reason and never passes for the end of the input.
std::size_t read_standard_input(std::span<char> buffer, std::error_code& error)
{
    const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    DWORD mode = 0;
    if (GetConsoleMode(input, &mode)) {
        const int got = _read(0, buffer.data(), static_cast<unsigned int>(buffer.size()));
        if (got < 0) {
            error.assign(errno, std::generic_category());
            return 0;
        }
        return static_cast<std::size_t>(got);
    }
    DWORD got = 0;
    if (ReadFile(input, buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr)) {
        return got;
    }
    const DWORD failure = GetLastError();
    if (failure != ERROR_BROKEN_PIPE) { // else the pipe's writer has gone: the end of the input
        error.assign(static_cast<int>(failure), std::system_category());
    }
    return 0;
}

// Straight to the handle, not through the C runtime, which writes to a
// character device (the console, NUL) one byte at a time: each flush is one
// write wherever the stream goes. Lines end in CR LF, as Windows text does.
std::size_t write_standard_stream(OutputStream stream, std::span<const char> bytes, std::error_code& error)
{
    std::string text;
    text.reserve(bytes.size() + bytes.size() / 8);
    for (const char character : bytes) {
        if (character == '\n') {
            text += '\r';
        }
        text += character;
    }
    const HANDLE handle = GetStdHandle(stream == OutputStream::standard_output ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
    std::string_view left = text;
    while (!left.empty()) {
        DWORD written = 0;
        if (!WriteFile(handle, left.data(), static_cast<DWORD>(left.size()), &written, nullptr) || written == 0) {
            error.assign(static_cast<int>(GetLastError()), std::system_category());
            return 0;
        }
        left.remove_prefix(written);
    }
    return bytes.size();
}

// Windows' standard handles block.
void wait_until_writable(OutputStream /*stream*/) {}

bool can_be_typed_into(std::wstring_view console_window_class, bool window_station_visible)
{
    return window_station_visible || console_window_class == PSEUDO_CONSOLE_WINDOW;
}

KeyWaitRule::KeyWaitRule(std::set<WORD> keys_down_at_start) : held_from_before(std::move(keys_down_at_start)) {}

KeyWaitRule::Verdict KeyWaitRule::see(const INPUT_RECORD& record, Clock::time_point when)
{
    if (record.EventType != KEY_EVENT) {
        return Verdict::go_on;
    }
    const KEY_EVENT_RECORD& key = record.Event.KeyEvent;
    const WORD virtual_key = key.wVirtualKeyCode;
    if (key.bKeyDown) {
        // A repeat of a key held since before the wait, or anything that
        // comes while the key pressed is down, goes with it.
        if (!pressed && !held_from_before.contains(virtual_key) && is_counted_press(key)) {
            pressed = virtual_key;
            pressed_at = when;
        }
        if (pressed == virtual_key) {
            last_seen_down = when;
        }
        return Verdict::go_on;
    }
    if (held_from_before.erase(virtual_key) > 0) {
        return Verdict::go_on;
    }
    return pressed == virtual_key || (!pressed && is_composed_character(key)) ? Verdict::done : Verdict::go_on;
}

std::optional<KeyWaitRule::Clock::time_point> KeyWaitRule::deadline() const
{
    if (!pressed) {
        return std::nullopt;
    }
    return std::min(pressed_at + LONGEST_PRESS, last_seen_down + NEXT_REPEAT_WITHIN);
}

void wait_for_key()
{
    if (!has_a_keyboard()) {
        return;
    }
    const RawConsoleInput console;
    if (!console.is_raw()) {
        return;
    }
    KeyWaitRule rule(keys_down());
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
    // Not for ever: a key still held repeats for as long as it is.
    const auto drain_end = KeyWaitRule::Clock::now() + LONGEST_DRAIN;
    for (INPUT_RECORD record{}; console.has_input_within(std::min(QUIET_TIME, time_until(drain_end))) &&
                                console.read(record);) {
    }
    console.discard_input();
}
