// The key wait on a real Windows console: input events are put into the
// console's input buffer, and the test looks at what the wait consumed and
// at the input mode during and after it. Needs a console (under Wine: a
// pseudo-terminal around the test).

#include "console/console.h"
#include "console_input_win32.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using support::ConsoleInput;
using support::key;
using support::press;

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
            key(false, VK_SHIFT),       key(false, VK_MENU),         event_of_type(MOUSE_EVENT),
            event_of_type(FOCUS_EVENT), event_of_type(MENU_EVENT), event_of_type(WINDOW_BUFFER_SIZE_EVENT)};
}

// The wait on a thread of its own, so that a wait that never ends fails the
// test within seconds; it is then ended with more keys, so that the other
// tests still have the console to themselves.
class Waiter {
public:
    explicit Waiter(const ConsoleInput& input) : console(input), thread([this] {
        wait_for_key();
        done = true;
    })
    {
    }
    ~Waiter()
    {
        for (int tries = 0; !done && tries < 100; ++tries) {
            console.put(press('Z', L'z'));
            std::this_thread::sleep_for(100ms);
        }
        if (done) {
            thread.join();
        } else {
            thread.detach();
        }
    }
    Waiter(const Waiter&) = delete;
    Waiter& operator=(const Waiter&) = delete;

    bool ends_within(std::chrono::milliseconds patience) const
    {
        return support::eventually([&] { return done.load(); }, patience);
    }

private:
    const ConsoleInput& console;
    std::atomic<bool> done{false};
    std::thread thread;
};

struct KeyPress {
    const char* name;
    std::vector<INPUT_RECORD> records;
};

void PrintTo(const KeyPress& key_press, std::ostream* out)
{
    *out << key_press.name;
}

class ConsoleKeyWait : public testing::TestWithParam<KeyPress> {};

// What comes with the key (its release, a key typed together with it, the
// second half of a surrogate pair) is consumed with it.
TEST_P(ConsoleKeyWait, SkipsWhatIsNoKeyPressAndConsumesTheKeyWithWhatComesWithIt)
{
    const ConsoleInput console;
    ASSERT_TRUE(console.is_console()) << "run this test with a console";
    const DWORD mode_before = console.mode();

    auto events = not_key_presses();
    events.insert(events.end(), GetParam().records.begin(), GetParam().records.end());
    const auto letter = press('Y', L'y');
    events.insert(events.end(), letter.begin(), letter.end());
    const Waiter waiter(console);
    ASSERT_TRUE(console.wait_for_key_mode());
    console.put(events);

    ASSERT_TRUE(waiter.ends_within(10s));
    EXPECT_EQ(console.pending(), 0U) << "nothing is left for the next program";
    EXPECT_EQ(console.mode(), mode_before);
}

INSTANTIATE_TEST_SUITE_P(Console, ConsoleKeyWait,
                         testing::Values(KeyPress{"Letter", press('X', L'x')},
                                         KeyPress{"Enter", press(VK_RETURN, L'\r')},
                                         KeyPress{"CtrlC", press('C', 3)},
                                         KeyPress{"Escape", press(VK_ESCAPE, 27)},
                                         KeyPress{"ArrowUp", press(VK_UP)}, KeyPress{"F1", press(VK_F1)},
                                         KeyPress{"AccentedLetter", press(VK_OEM_1, L'\u00e8')},
                                         // U+1F600, as two key events, one per UTF-16 surrogate.
                                         KeyPress{"SurrogatePair", {key(true, VK_PACKET, 0xD83D),
                                                                    key(true, VK_PACKET, 0xDE00)}}),
                         [](const auto& test) { return test.param.name; });

TEST(Console, InputModesAreOffOnlyWhileWaiting)
{
    const ConsoleInput console;
    ASSERT_TRUE(console.is_console()) << "run this test with a console";
    const DWORD mode_before = console.mode();
    ASSERT_FALSE(console.in_key_mode());

    const Waiter waiter(console);
    ASSERT_TRUE(console.wait_for_key_mode()) << "line input, echo, processed input and QuickEdit off";
    console.put(not_key_presses());
    EXPECT_FALSE(waiter.ends_within(500ms)) << "no key was pressed yet";

    console.put(press('X', L'x'));
    ASSERT_TRUE(waiter.ends_within(10s));
    EXPECT_EQ(console.mode(), mode_before);
    EXPECT_EQ(console.pending(), 0U);
}

TEST(Console, KeysTypedAheadDoNotEndTheWait)
{
    const ConsoleInput console;
    ASSERT_TRUE(console.is_console()) << "run this test with a console";
    console.put(press(VK_RETURN, L'\r'));
    console.put(press('5', L'5'));

    const Waiter waiter(console);
    ASSERT_TRUE(console.wait_for_key_mode());
    EXPECT_FALSE(waiter.ends_within(500ms)) << "keys typed before the wait are no answer to it";
    console.put(press('X', L'x'));
    ASSERT_TRUE(waiter.ends_within(10s));
    EXPECT_EQ(console.pending(), 0U);
}

// Alt held, 1 3 0 on the keypad, Alt released: the character, e acute,
// comes with the release of Alt, however slowly the digits were typed.
TEST(Console, AnAltKeypadCharacterEndsTheWaitWhenItIsWhole)
{
    const ConsoleInput console;
    ASSERT_TRUE(console.is_console()) << "run this test with a console";
    const Waiter waiter(console);
    ASSERT_TRUE(console.wait_for_key_mode());

    console.put({key(true, VK_MENU, 0, LEFT_ALT_PRESSED)});
    for (const int digit : {VK_NUMPAD1, VK_NUMPAD3, VK_INSERT}) {
        const auto keypad_key = static_cast<WORD>(digit);
        console.put({key(true, keypad_key, 0, LEFT_ALT_PRESSED), key(false, keypad_key, 0, LEFT_ALT_PRESSED)});
        EXPECT_FALSE(waiter.ends_within(300ms)) << "the character is not whole yet";
    }
    console.put({key(false, VK_MENU, L'\u00e9')});
    ASSERT_TRUE(waiter.ends_within(10s));
    EXPECT_EQ(console.pending(), 0U);
}

} // namespace
