// The key wait on a real Windows console: input events are put into the
// console's input buffer, and the test looks at what the wait consumed and
// at the input mode during and after it. Needs a console (under Wine: a
// pseudo-terminal around the test).

#include "console/console.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <future>
#include <vector>

namespace {

using namespace std::chrono_literals;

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

    [[nodiscard]] DWORD mode() const
    {
        DWORD current = 0;
        GetConsoleMode(handle, &current);
        return current;
    }

    // True once the input mode is `expected`, as the wait sets it.
    [[nodiscard]] bool wait_for_mode(DWORD expected) const
    {
        for (int tries = 0; tries < 1000; ++tries) {
            if (mode() == expected) {
                return true;
            }
            Sleep(10);
        }
        return false;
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

INPUT_RECORD key(bool down, WORD virtual_key, wchar_t character = 0)
{
    INPUT_RECORD record{};
    record.EventType = KEY_EVENT;
    record.Event.KeyEvent.bKeyDown = down ? TRUE : FALSE;
    record.Event.KeyEvent.wRepeatCount = 1;
    record.Event.KeyEvent.wVirtualKeyCode = virtual_key;
    record.Event.KeyEvent.uChar.UnicodeChar = character;
    return record;
}

INPUT_RECORD event_of_type(WORD type)
{
    INPUT_RECORD record{};
    record.EventType = type;
    return record;
}

// Everything that must not end the wait.
std::vector<INPUT_RECORD> not_key_presses()
{
    return {key(false, 'A', L'a'),      key(true, VK_SHIFT),         key(true, VK_LSHIFT),
            key(true, VK_CONTROL),      key(true, VK_RCONTROL),      key(true, VK_MENU),
            key(true, VK_CAPITAL),      key(true, VK_NUMLOCK),       key(true, VK_LWIN),
            key(false, VK_SHIFT),       event_of_type(MOUSE_EVENT),  event_of_type(FOCUS_EVENT),
            event_of_type(MENU_EVENT), event_of_type(WINDOW_BUFFER_SIZE_EVENT)};
}

// Runs the wait on a thread of its own, so that a wait that never ends
// fails the test instead of hanging it.
std::future<void> start_waiting()
{
    return std::async(std::launch::async, [] { wait_for_key(); });
}

struct KeyPress {
    const char* name;
    INPUT_RECORD record;
};

void PrintTo(const KeyPress& key_press, std::ostream* out)
{
    *out << key_press.name;
}

class ConsoleKeyWait : public testing::TestWithParam<KeyPress> {};

TEST_P(ConsoleKeyWait, SkipsWhatIsNoKeyPressAndConsumesOneKey)
{
    const ConsoleInput console;
    ASSERT_TRUE(console.is_console()) << "run this test with a console";
    const DWORD mode_before = console.mode();

    auto events = not_key_presses();
    events.push_back(GetParam().record);
    events.push_back(key(true, 'Y', L'y'));
    auto waiting = start_waiting();
    ASSERT_TRUE(console.wait_for_mode(0));
    console.put(events);

    ASSERT_EQ(waiting.wait_for(10s), std::future_status::ready);
    EXPECT_EQ(console.pending(), 1U) << "only the key after the one that ended the wait is left";
    EXPECT_EQ(console.mode(), mode_before);
}

INSTANTIATE_TEST_SUITE_P(Console, ConsoleKeyWait,
                         testing::Values(KeyPress{"Letter", key(true, 'X', L'x')},
                                         KeyPress{"Enter", key(true, VK_RETURN, L'\r')},
                                         KeyPress{"CtrlC", key(true, 'C', 3)},
                                         KeyPress{"Escape", key(true, VK_ESCAPE, 27)},
                                         KeyPress{"ArrowUp", key(true, VK_UP)},
                                         KeyPress{"F1", key(true, VK_F1)},
                                         KeyPress{"AccentedLetter", key(true, VK_OEM_1, L'\u00e8')}),
                         [](const auto& test) { return test.param.name; });

TEST(Console, InputModesAreOffOnlyWhileWaiting)
{
    const ConsoleInput console;
    ASSERT_TRUE(console.is_console()) << "run this test with a console";
    const DWORD mode_before = console.mode();
    ASSERT_NE(mode_before, 0U);

    auto waiting = start_waiting();
    ASSERT_TRUE(console.wait_for_mode(0)) << "the input modes must be off during the wait";
    console.put(not_key_presses());
    EXPECT_EQ(waiting.wait_for(500ms), std::future_status::timeout) << "no key was pressed yet";

    console.put({key(true, 'X', L'x')});
    ASSERT_EQ(waiting.wait_for(10s), std::future_status::ready);
    EXPECT_EQ(console.mode(), mode_before);
    EXPECT_EQ(console.pending(), 0U);
}

} // namespace
