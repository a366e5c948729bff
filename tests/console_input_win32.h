#pragma once

// The test's own handle on the console's input: it puts input events into
// the console's input buffer, as keys pressed there would, and looks at the
// input mode and at what is left unread. Shared by the tests that need a
// console (under Wine: a pseudo-terminal around the test).

#include "eventually.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <vector>

namespace support {

class ConsoleInput {
public:
    ConsoleInput()
        : handle(CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                             OPEN_EXISTING, 0, nullptr))
    {
        FlushConsoleInputBuffer(handle);
    }
    ~ConsoleInput() { CloseHandle(handle); }
    ConsoleInput(const ConsoleInput&) = delete;
    ConsoleInput& operator=(const ConsoleInput&) = delete;

    [[nodiscard]] bool is_console() const
    {
        DWORD ignored = 0;
        return handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &ignored) != 0;
    }

    [[nodiscard]] bool set_mode(DWORD mode) const { return SetConsoleMode(handle, mode) != 0; }

    [[nodiscard]] DWORD mode() const
    {
        DWORD current = 0;
        GetConsoleMode(handle, &current);
        return current;
    }

    // True while the console is set for the key wait: no line input, no
    // echo, no processed input (Ctrl-C is a key), and QuickEdit off.
    [[nodiscard]] bool in_key_mode() const
    {
        const DWORD current = mode();
        return (current & (ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT | ENABLE_PROCESSED_INPUT)) == 0 &&
               (current & ENABLE_EXTENDED_FLAGS) != 0 && (current & ENABLE_QUICK_EDIT_MODE) == 0;
    }

    // True once the key wait has set the console, within the patience of
    // the tests.
    [[nodiscard]] bool wait_for_key_mode() const
    {
        return eventually([&] { return in_key_mode(); });
    }

    void put(const std::vector<INPUT_RECORD>& records) const
    {
        DWORD written = 0;
        ASSERT_TRUE(WriteConsoleInputW(handle, records.data(), static_cast<DWORD>(records.size()), &written));
        ASSERT_EQ(written, records.size());
    }

    [[nodiscard]] DWORD pending() const
    {
        DWORD count = 0;
        GetNumberOfConsoleInputEvents(handle, &count);
        return count;
    }

private:
    HANDLE handle;
};

inline INPUT_RECORD key(bool down, WORD virtual_key, wchar_t character = 0, DWORD control_keys = 0)
{
    INPUT_RECORD record{};
    record.EventType = KEY_EVENT;
    record.Event.KeyEvent.bKeyDown = down ? TRUE : FALSE;
    record.Event.KeyEvent.wRepeatCount = 1;
    record.Event.KeyEvent.wVirtualKeyCode = virtual_key;
    record.Event.KeyEvent.uChar.UnicodeChar = character;
    record.Event.KeyEvent.dwControlKeyState = control_keys;
    return record;
}

// A key pressed and released.
inline std::vector<INPUT_RECORD> press(WORD virtual_key, wchar_t character = 0)
{
    return {key(true, virtual_key, character), key(false, virtual_key, character)};
}

} // namespace support
