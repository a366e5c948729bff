// The key wait on a real Windows console: input events are put into the
// console's input buffer, and the test looks at what the wait consumed and
// at the input mode during and after it. Needs a console (under Wine: a
// pseudo-terminal around the test).

#include "console/console.h"
#include "console/key_wait_win32.h"
#include "console_input_win32.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <set>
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

// Records that come some time after those before them.
struct Later {
    std::chrono::milliseconds after;
    std::vector<INPUT_RECORD> records;
};

struct KeyPress {
    const char* name;
    std::vector<INPUT_RECORD> records;
    std::vector<Later> later{};
};

// A key held down: its press, the repeats of auto-repeat (from half a second
// on, every 33 ms) while it is held, and its release.
std::vector<Later> held(WORD virtual_key, wchar_t character, std::chrono::milliseconds for_how_long)
{
    constexpr std::chrono::milliseconds REPEAT_DELAY{500};
    constexpr std::chrono::milliseconds REPEAT_EVERY{33};
    std::vector<Later> records{{REPEAT_DELAY, {key(true, virtual_key, character)}}}; // the first repeat
    for (auto held_for = REPEAT_DELAY + REPEAT_EVERY; held_for < for_how_long; held_for += REPEAT_EVERY) {
        records.push_back({REPEAT_EVERY, {key(true, virtual_key, character)}});
    }
    records.push_back({REPEAT_EVERY, {key(false, virtual_key, character)}});
    return records;
}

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
    for (const auto& [after, records] : GetParam().later) {
        std::this_thread::sleep_for(after);
        console.put(records);
    }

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
                                                                    key(true, VK_PACKET, 0xDE00)}},
                                         KeyPress{"SurrogateHalvesApart",
                                                  press(VK_PACKET, 0xD83D),
                                                  {{40ms, press(VK_PACKET, 0xDE00)}}},
                                         KeyPress{"PasteInChunks",
                                                  press('E', L'e'),
                                                  {{30ms, press('C', L'c')}, {30ms, press('H', L'h')},
                                                   {30ms, press(VK_RETURN, L'\r')}}},
                                         KeyPress{"ReleasedLate", {key(true, 'K', L'k')}, {{150ms, {key(false, 'K', L'k')}}}},
                                         KeyPress{"HeldDown", {key(true, 'K', L'k')}, held('K', L'k', 900ms)}),
                         [](const auto& test) { return test.param.name; });

struct ModeFound {
    const char* name;
    DWORD found;
    DWORD put_back; // as Windows' console host will report it
};

void PrintTo(const ModeFound& mode, std::ostream* out)
{
    *out << mode.name;
}

class ConsoleMode : public testing::TestWithParam<ModeFound> {};

// What the console host keeps with ENABLE_EXTENDED_FLAGS, on by default.
constexpr DWORD EXTENDED_GROUP = ENABLE_EXTENDED_FLAGS | ENABLE_QUICK_EDIT_MODE | ENABLE_INSERT_MODE | ENABLE_AUTO_POSITION;

// During the wait: no line input, no echo, no processed input (Ctrl-C is a
// key), QuickEdit off. After it: the mode found, and where that mode did not
// carry ENABLE_EXTENDED_FLAGS (so said nothing of QuickEdit, Insert and
// AutoPosition), those three as the console has them by default.
TEST_P(ConsoleMode, IsOffOnlyWhileWaitingAndPutBackAsTheConsoleWillHonourIt)
{
    const ConsoleInput console;
    ASSERT_TRUE(console.is_console()) << "run this test with a console";
    const DWORD mode_before = console.mode();
    ASSERT_TRUE(console.set_mode(GetParam().found));

    {
        const Waiter waiter(console);
        ASSERT_TRUE(console.wait_for_key_mode()) << "line input, echo, processed input and QuickEdit off";
        console.put(not_key_presses());
        EXPECT_FALSE(waiter.ends_within(500ms)) << "no key was pressed yet";
        console.put(press('X', L'x'));
        ASSERT_TRUE(waiter.ends_within(10s));
    }
    EXPECT_EQ(console.mode(), GetParam().put_back);
    EXPECT_EQ(console.pending(), 0U);
    ASSERT_TRUE(console.set_mode(mode_before));
}

INSTANTIATE_TEST_SUITE_P(
    Console, ConsoleMode,
    testing::Values(ModeFound{"Default", 0x1f7, 0x1f7}, ModeFound{"VirtualTerminalInput", 0x3f7, 0x3f7},
                    ModeFound{"QuickEditOff", 0x1b7, 0x1b7}, ModeFound{"AutoPositionOff", 0xf7, 0xf7},
                    ModeFound{"WithoutExtendedFlags", 0x7, 0x7 | EXTENDED_GROUP},
                    ModeFound{"AutoPositionWithoutExtendedFlags", 0x107, 0x7 | EXTENDED_GROUP}),
    [](const auto& test) { return test.param.name; });

// The rule alone, record by record.
struct Step {
    std::chrono::milliseconds at;
    INPUT_RECORD record;
};

struct RuleCase {
    const char* name;
    std::set<WORD> down_at_start;
    std::vector<Step> steps;
    std::optional<std::size_t> done_at; // the step that ends the wait; none: it goes on
    std::optional<std::chrono::milliseconds> deadline{}; // after the last step
};

void PrintTo(const RuleCase& rule_case, std::ostream* out)
{
    *out << rule_case.name;
}

class KeyRule : public testing::TestWithParam<RuleCase> {};

TEST_P(KeyRule, EndsTheWaitOnlyWithTheReleaseOfAKeyPressedDuringIt)
{
    const auto start = KeyWaitRule::Clock::now();
    KeyWaitRule rule(GetParam().down_at_start);
    std::optional<std::size_t> done_at;
    for (std::size_t step = 0; step < GetParam().steps.size() && !done_at; ++step) {
        const auto& [at, record] = GetParam().steps[step];
        if (rule.see(record, start + at) == KeyWaitRule::Verdict::done) {
            done_at = step;
        }
    }
    EXPECT_EQ(done_at, GetParam().done_at);
    if (!done_at) {
        const auto deadline = rule.deadline();
        EXPECT_EQ(deadline.has_value(), GetParam().deadline.has_value());
        if (deadline && GetParam().deadline) {
            EXPECT_EQ(*deadline - start, *GetParam().deadline);
        }
    }
}

const auto ENTER_DOWN = key(true, VK_RETURN, L'\r');
const auto ENTER_UP = key(false, VK_RETURN, L'\r');
const auto X_DOWN = key(true, 'X', L'x');
const auto X_UP = key(false, 'X', L'x');

INSTANTIATE_TEST_SUITE_P(
    Console, KeyRule,
    testing::Values(
        RuleCase{"HeldEnterRepeatsAndIsReleased",
                 {VK_RETURN},
                 {{0ms, ENTER_DOWN}, {33ms, ENTER_DOWN}, {66ms, ENTER_DOWN}, {80ms, ENTER_UP}},
                 std::nullopt},
        RuleCase{"HeldEnterThenAFreshKey",
                 {VK_RETURN},
                 {{0ms, ENTER_DOWN}, {20ms, ENTER_UP}, {300ms, X_DOWN}, {400ms, X_UP}},
                 3},
        RuleCase{"FreshKeyEndsOnItsRelease", {}, {{0ms, X_DOWN}, {500ms, X_DOWN}, {533ms, X_DOWN}, {600ms, X_UP}}, 3},
        RuleCase{"FreshEnterAfterTheHeldOneWasLetGo", {VK_RETURN}, {{0ms, ENTER_UP}, {200ms, ENTER_DOWN}, {300ms, ENTER_UP}}, 2},
        RuleCase{"APressWithNoReleaseEndsAfterTheBound", {}, {{100ms, X_DOWN}, {700ms, X_DOWN}}, std::nullopt, 1100ms},
        RuleCase{"OtherKeysDuringThePressGoWithIt",
                 {},
                 {{0ms, X_DOWN}, {10ms, key(true, 'Y', L'y')}, {20ms, key(false, 'Y', L'y')}, {30ms, X_UP}},
                 3},
        RuleCase{"TheReleaseOfAKeyPressedBeforeIsNoKey", {}, {{0ms, X_UP}}, std::nullopt},
        RuleCase{"LoneModifiersAndOtherEvents",
                 {},
                 {{0ms, key(true, VK_SHIFT)}, {10ms, key(false, VK_SHIFT)}, {20ms, event_of_type(MOUSE_EVENT)},
                  {30ms, event_of_type(FOCUS_EVENT)}},
                 std::nullopt},
        RuleCase{"AltKeypadCharacter",
                 {},
                 {{0ms, key(true, VK_MENU, 0, LEFT_ALT_PRESSED)},
                  {10ms, key(true, VK_NUMPAD1, 0, LEFT_ALT_PRESSED)},
                  {20ms, key(false, VK_NUMPAD1, 0, LEFT_ALT_PRESSED)},
                  {30ms, key(false, VK_MENU, L'\u00e9')}},
                 3}),
    [](const auto& test) { return test.param.name; });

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
