// The key is read from the console input device, CONIN$, which stays the
// operator's keyboard even when standard input comes from a file or a pipe.

#include "console.h"

#include <windows.h>

namespace {

// Shared with the console control handler, which runs on a thread of its own:
// written before the handler is installed.
HANDLE input_to_restore = INVALID_HANDLE_VALUE;
DWORD mode_to_restore = 0;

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

// A key press that ends the wait; releases, lone modifiers, mouse, focus,
// menu and size events do not.
bool is_key_press(const INPUT_RECORD& record)
{
    if (record.EventType != KEY_EVENT || !record.Event.KeyEvent.bKeyDown) {
        return false;
    }
    return record.Event.KeyEvent.uChar.UnicodeChar != 0 || !is_lone_modifier(record.Event.KeyEvent.wVirtualKeyCode);
}

// The console input, open for the duration of the wait, with every input
// mode switched off (no line input, no echo, Ctrl-C read as a key); the mode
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
        mode_to_restore = saved_mode;
        handler_installed = SetConsoleCtrlHandler(restore_mode_on_exit, TRUE) != 0;
        raw = SetConsoleMode(handle, 0) != 0;
    }
    ~RawConsoleInput()
    {
        if (handle == INVALID_HANDLE_VALUE) {
            return;
        }
        if (raw) {
            SetConsoleMode(handle, saved_mode);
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
    bool read(INPUT_RECORD& record) const
    {
        DWORD count = 0;
        return ReadConsoleInputW(handle, &record, 1, &count) != 0 && count == 1;
    }

private:
    HANDLE handle;
    DWORD saved_mode = 0;
    bool handler_installed = false;
    bool raw = false;
};

} // namespace

void wait_for_key()
{
    const RawConsoleInput console;
    if (!console.is_raw()) {
        return; // no console attached
    }
    INPUT_RECORD record{};
    while (console.read(record) && !is_key_press(record)) {
    }
}
