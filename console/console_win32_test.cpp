// The key wait on a real Windows console: input events are put into the
// console's input buffer, and the test looks at what the wait consumed and
// at the input mode during and after it. Needs a console (under Wine: a
// pseudo-terminal around the test).

#include "case_names.h"
#include "console/console.h"
#include "console/key_wait_win32.h"
#include "console_input_win32.h"
#include "expected_texts.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <iterator>
#include <optional>
#include <set>
#include <span>
#include <thread>
#include <utility>
#include <vector>

namespace {

using support::PrintTo;

// The times the wait is held to are the tests' own, not the program's: a
// change of the program's constants fails the rows that time it.
using expected::LONGEST_DRAIN;
using expected::QUIET_TIME;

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

// Everything that must not end the wait: the release of a key pressed
// before it, the lone modifiers and lock keys pressed and released, the key
// an input method takes for itself, and the events that are no key.
std::vector<INPUT_RECORD> not_key_presses()
{
    std::vector<INPUT_RECORD> records{key(false, 'A', L'a'), event_of_type(MOUSE_EVENT), event_of_type(FOCUS_EVENT),
                                      event_of_type(MENU_EVENT), event_of_type(WINDOW_BUFFER_SIZE_EVENT)};
    for (const int lone : {VK_SHIFT, VK_LSHIFT, VK_RSHIFT, VK_CONTROL, VK_LCONTROL, VK_RCONTROL, VK_MENU, VK_LMENU,
                           VK_RMENU, VK_LWIN, VK_RWIN, VK_CAPITAL, VK_NUMLOCK, VK_SCROLL, VK_PROCESSKEY}) {
        const auto pressed = press(static_cast<WORD>(lone));
        records.insert(records.end(), pressed.begin(), pressed.end());
    }
    return records;
}

// The wait (the program's, unless another is given) on a thread of its
// own, so that a wait that never ends fails the test within seconds; it is
// then ended with more keys, so that the other tests still have the console
// to themselves.
class Waiter {
public:
    explicit Waiter(const ConsoleInput& input, std::function<void()> wait = wait_for_key)
        : console(input), thread([this, wait = std::move(wait)] {
              wait();
              done = true;
          })
    {}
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

// One key pressed during the wait: it ends, and nothing of the key is left
// for the next program.
void press_a_key_and_expect_the_end(const ConsoleInput& console, const Waiter& waiter)
{
    console.put(press('K', L'k'));
    ASSERT_TRUE(waiter.ends_within(10s));
    EXPECT_EQ(console.pending(), 0U);
}

// A key pressed and released, again and again: typing, a paste.
std::vector<INPUT_RECORD> keys_typed(std::size_t count)
{
    std::vector<INPUT_RECORD> records;
    for (std::size_t keys = 0; keys < count; ++keys) {
        const auto pressed = press('A', L'a');
        records.insert(records.end(), pressed.begin(), pressed.end());
    }
    return records;
}

// Records that come some time after those before them.
struct Later {
    std::chrono::milliseconds after;
    std::vector<INPUT_RECORD> records;
};

struct KeyPress {
    const char* name;
    std::vector<INPUT_RECORD> records;
    std::vector<Later> later{};
    DWORD left_for_the_next_program = 0; // records
};

// How a held key repeats: Windows' default, and its slowest settings.
struct Repeat {
    std::chrono::milliseconds delay;
    std::chrono::milliseconds every;
};
constexpr Repeat DEFAULT_REPEAT{500ms, 33ms};
constexpr Repeat SLOWEST_REPEAT{1000ms, 400ms};

// When the repeats of a key pressed at 0 and held `for_how_long` come.
std::vector<std::chrono::milliseconds> repeat_times(Repeat repeat, std::chrono::milliseconds for_how_long)
{
    std::vector<std::chrono::milliseconds> times;
    for (auto at = repeat.delay; at < for_how_long; at += repeat.every) {
        times.push_back(at);
    }
    return times;
}

// A key held down: after its press, the repeats while it is held, and its
// release at the end.
std::vector<Later> held(WORD virtual_key, wchar_t character, std::chrono::milliseconds for_how_long,
                        Repeat repeat = DEFAULT_REPEAT)
{
    std::vector<Later> records;
    std::chrono::milliseconds last{0};
    for (const auto at : repeat_times(repeat, for_how_long)) {
        records.push_back({at - last, {key(true, virtual_key, character)}});
        last = at;
    }
    records.push_back({for_how_long - last, {key(false, virtual_key, character)}});
    return records;
}

// Keys pressed one after the other, `every` apart, for `for_how_long`: a
// burst of input, a slow paste.
std::vector<Later> burst(std::chrono::milliseconds every, std::chrono::milliseconds for_how_long)
{
    std::vector<Later> records;
    for (auto at = every; at <= for_how_long; at += every) {
        records.push_back({every, press('A', L'a')});
    }
    return records;
}

class ConsoleKeyWait : public testing::TestWithParam<KeyPress> {};

// A key of the block of arrows and editing keys, apart from the keypad.
std::vector<INPUT_RECORD> extended_press(WORD virtual_key)
{
    return {key(true, virtual_key, 0, ENHANCED_KEY), key(false, virtual_key, 0, ENHANCED_KEY)};
}

// The key ends the wait by itself; what comes with it (its repeats and its
// release, a key typed together with it, the second half of a surrogate
// pair) is consumed with it, and what comes a while after it is left for the
// next program.
TEST_P(ConsoleKeyWait, SkipsWhatIsNoKeyPressAndConsumesTheKeyWithWhatComesWithIt)
{
    const ConsoleInput console;
    ASSERT_TRUE(console.is_console()) << "run this test with a console";
    const DWORD mode_before = console.mode();

    auto events = not_key_presses();
    events.insert(events.end(), GetParam().records.begin(), GetParam().records.end());
    const Waiter waiter(console);
    ASSERT_TRUE(console.wait_for_key_mode());
    console.put(events);
    for (const auto& [after, records] : GetParam().later) {
        std::this_thread::sleep_for(after);
        console.put(records);
    }

    ASSERT_TRUE(waiter.ends_within(10s));
    EXPECT_EQ(console.pending(), GetParam().left_for_the_next_program);
    EXPECT_EQ(console.mode(), mode_before);
}

// The rows of the table are laid out by hand, one a line where they fit.
// clang-format off
INSTANTIATE_TEST_SUITE_P(Console, ConsoleKeyWait,
                         testing::Values(KeyPress{"Letter", press('X', L'x')},
                                         KeyPress{"Enter", press(VK_RETURN, L'\r')},
                                         KeyPress{"CtrlC", press('C', 3)},
                                         KeyPress{"Escape", press(VK_ESCAPE, 27)},
                                         KeyPress{"ArrowUp", press(VK_UP)},
                                         KeyPress{"ArrowLeft", extended_press(VK_LEFT)},
                                         KeyPress{"F1", press(VK_F1)}, KeyPress{"F12", press(VK_F12)},
                                         KeyPress{"Insert", extended_press(VK_INSERT)},
                                         KeyPress{"Delete", extended_press(VK_DELETE)},
                                         KeyPress{"TwoKeysTogether", {key(true, 'X', L'x'), key(true, 'Y', L'y'),
                                                                      key(false, 'X', L'x'), key(false, 'Y', L'y')}},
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
                                         KeyPress{"ReleasedLate", {key(true, 'K', L'k')},
                                                  {{150ms, {key(false, 'K', L'k')}}}},
                                         KeyPress{"HeldDown", {key(true, 'K', L'k')}, held('K', L'k', 900ms)},
                                         KeyPress{"HeldWithTheDefaultRepeat", {key(true, 'K', L'k')},
                                                  held('K', L'k', 3s)},
                                         KeyPress{"HeldWithTheSlowestRepeat",
                                                  {key(true, 'K', L'k')},
                                                  held('K', L'k', 3s, SLOWEST_REPEAT)},
                                         // Ended as stuck at 5 s: the repeats and the release that
                                         // still come then are read with it.
                                         KeyPress{"HeldLongerThanTheLongestPress",
                                                  {key(true, 'K', L'k')},
                                                  held('K', L'k', KeyWaitRule::LONGEST_PRESS + 500ms)},
                                         // Longer than the quiet that ends the reading, shorter than
                                         // the longest it reads.
                                         KeyPress{"ABurstAfterTheKey", press('X', L'x'), burst(20ms, 600ms)},
                                         // A command typed for the next program, a second after the key.
                                         KeyPress{"AKeyASecondLater", press('X', L'x'), {{1s, press('D', L'd')}}, 2},
                                         // A key within the quiet time goes with the key; one typed 0.3 s
                                         // after it does not: the reading after the key ends with the
                                         // quiet, not after waiting out its longest.
                                         KeyPress{"AKeyTypedThreeTenthsOfASecondAfterTheKey", press('X', L'x'),
                                                  {{QUIET_TIME / 4, press('Y', L'y')}, {300ms, press('D', L'd')}}, 2}),
                         [](const auto& test) { return test.param.name; });
// clang-format on

struct ModeFound {
    const char* name;
    DWORD found;
    DWORD put_back; // as Windows' console host will report it
};

class ConsoleMode : public testing::TestWithParam<ModeFound> {};

// What the console host keeps with ENABLE_EXTENDED_FLAGS, on by default.
constexpr DWORD EXTENDED_GROUP =
    ENABLE_EXTENDED_FLAGS | ENABLE_QUICK_EDIT_MODE | ENABLE_INSERT_MODE | ENABLE_AUTO_POSITION;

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
        press_a_key_and_expect_the_end(console, waiter);
    }
    EXPECT_EQ(console.mode(), GetParam().put_back);
    ASSERT_TRUE(console.set_mode(mode_before));
}

// The rows of the table are laid out by hand, one a line where they fit.
// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Console, ConsoleMode,
    testing::Values(ModeFound{"Default", 0x1f7, 0x1f7}, ModeFound{"VirtualTerminalInput", 0x3f7, 0x3f7},
                    ModeFound{"QuickEditOff", 0x1b7, 0x1b7}, ModeFound{"AutoPositionOff", 0xf7, 0xf7},
                    ModeFound{"WithoutExtendedFlags", 0x7, 0x7 | EXTENDED_GROUP},
                    ModeFound{"AutoPositionWithoutExtendedFlags", 0x107, 0x7 | EXTENDED_GROUP}),
    [](const auto& test) { return test.param.name; });
// clang-format on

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
    std::set<WORD> dead_keys{}; // of the layout; none: the layout in use
    std::vector<INPUT_RECORD> typed_ahead{}; // still coming as the wait begins
};

class KeyRule : public testing::TestWithParam<RuleCase> {};

TEST_P(KeyRule, EndsTheWaitOnlyWithTheReleaseOfAKeyPressedDuringIt)
{
    const auto start = KeyWaitRule::Clock::now();
    const auto& dead_keys = GetParam().dead_keys;
    const auto is_dead_key = [&](WORD virtual_key) { return dead_keys.contains(virtual_key); };
    KeyWaitRule rule =
        dead_keys.empty() ? KeyWaitRule(GetParam().down_at_start) : KeyWaitRule(GetParam().down_at_start, is_dead_key);
    for (const auto& record : GetParam().typed_ahead) {
        rule.see_typed_ahead(record);
    }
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

// Records that come together, at the time given.
std::vector<Step> records_at(std::chrono::milliseconds when, const std::vector<INPUT_RECORD>& records)
{
    std::vector<Step> steps;
    std::transform(records.begin(), records.end(), std::back_inserter(steps), [&](const INPUT_RECORD& record) {
        return Step{when, record};
    });
    return steps;
}

// Records that come together as the rule begins.
std::vector<Step> at_once(const std::vector<INPUT_RECORD>& records)
{
    return records_at(0ms, records);
}

// A key pressed at 0 and repeating until `for_how_long`, then released
// (where a release is given).
std::vector<Step> held_steps(const INPUT_RECORD& down, std::chrono::milliseconds for_how_long,
                             Repeat repeat = DEFAULT_REPEAT, std::optional<INPUT_RECORD> up = std::nullopt)
{
    std::vector<Step> steps{{0ms, down}};
    const auto times = repeat_times(repeat, for_how_long);
    std::transform(times.begin(), times.end(), std::back_inserter(steps), [&](std::chrono::milliseconds at) {
        return Step{at, down};
    });
    if (up) {
        steps.push_back({for_how_long, *up});
    }
    return steps;
}

// The keypad's digits, with Num Lock on, and its keys with Num Lock off
// (which then come as the arrow and editing keys, but not as extended keys).
const std::vector<WORD> KEYPAD_DIGITS{VK_NUMPAD0, VK_NUMPAD1, VK_NUMPAD2, VK_NUMPAD3, VK_NUMPAD4,
                                      VK_NUMPAD5, VK_NUMPAD6, VK_NUMPAD7, VK_NUMPAD8, VK_NUMPAD9};
const std::vector<WORD> KEYPAD_WITHOUT_NUM_LOCK{VK_INSERT, VK_END,   VK_DOWN, VK_NEXT, VK_LEFT,
                                                VK_CLEAR,  VK_RIGHT, VK_HOME, VK_UP,   VK_PRIOR};

// Alt held, each of the keys pressed and released, and Alt released with the
// character composed.
std::vector<Step> alt_code(const std::vector<WORD>& keys, DWORD alt)
{
    std::vector<Step> steps{{0ms, key(true, VK_MENU, 0, alt)}};
    std::chrono::milliseconds at{0};
    for (const WORD keypad_key : keys) {
        steps.push_back({at += 100ms, key(true, keypad_key, 0, alt)});
        steps.push_back({at += 100ms, key(false, keypad_key, 0, alt)});
    }
    steps.push_back({at + 100ms, key(false, VK_MENU, L'\u00e9')});
    return steps;
}

// The rows of the table are laid out by hand, one a line where they fit.
// clang-format off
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
        RuleCase{"FreshEnterAfterTheHeldOneWasLetGo", {VK_RETURN},
                 {{0ms, ENTER_UP}, {200ms, ENTER_DOWN}, {300ms, ENTER_UP}}, 2},
        // The release went elsewhere: 1.5 s after the last repeat, the key is no longer held.
        RuleCase{"APressWithNoReleaseEndsAfterTheBound", {}, {{100ms, X_DOWN}, {700ms, X_DOWN}}, std::nullopt, 2200ms},
        RuleCase{"AKeyThatNeverComesUpEndsAfterFiveSeconds", {}, held_steps(X_DOWN, 4900ms), std::nullopt, 5000ms},
        RuleCase{"AKeyHeldWithTheSlowestRepeatEndsOnItsRelease", {}, held_steps(X_DOWN, 3s, SLOWEST_REPEAT, X_UP),
                 repeat_times(SLOWEST_REPEAT, 3s).size() + 1},
        RuleCase{"OtherKeysDuringThePressGoWithIt",
                 {},
                 {{0ms, X_DOWN}, {10ms, key(true, 'Y', L'y')}, {20ms, key(false, 'Y', L'y')}, {30ms, X_UP}},
                 3},
        RuleCase{"TheReleaseOfAKeyPressedBeforeIsNoKey", {}, {{0ms, X_UP}}, std::nullopt},
        RuleCase{"LoneModifiersAndOtherEvents", {}, at_once(not_key_presses()), std::nullopt},
        RuleCase{"AltKeypadCharacter",
                 {},
                 {{0ms, key(true, VK_MENU, 0, LEFT_ALT_PRESSED)},
                  {10ms, key(true, VK_NUMPAD1, 0, LEFT_ALT_PRESSED)},
                  {20ms, key(false, VK_NUMPAD1, 0, LEFT_ALT_PRESSED)},
                  {30ms, key(false, VK_MENU, L'\u00e9')}},
                 3},
        RuleCase{"AltKeypadCodeOnEveryDigitWithNumLockOn", {}, alt_code(KEYPAD_DIGITS, LEFT_ALT_PRESSED | NUMLOCK_ON),
                 2 * KEYPAD_DIGITS.size() + 1},
        RuleCase{"AltKeypadCodeOnEveryDigitWithNumLockOff", {}, alt_code(KEYPAD_WITHOUT_NUM_LOCK, LEFT_ALT_PRESSED),
                 2 * KEYPAD_WITHOUT_NUM_LOCK.size() + 1},
        RuleCase{"AltKeypadCodeWithRightAlt", {}, alt_code(KEYPAD_DIGITS, RIGHT_ALT_PRESSED | NUMLOCK_ON),
                 2 * KEYPAD_DIGITS.size() + 1},
        RuleCase{"AltAndALetter",
                 {},
                 {{0ms, key(true, VK_MENU, 0, LEFT_ALT_PRESSED)},
                  {10ms, key(true, 'X', L'x', LEFT_ALT_PRESSED)},
                  {20ms, key(false, 'X', L'x', LEFT_ALT_PRESSED)}},
                 2},
        // On a layout with ^ as a dead key (VK_OEM_6 on a French one): the
        // accent alone gives no character and is no key; the letter it
        // falls on, or the accent typed twice, is.
        RuleCase{"ADeadKeyAlone", {}, at_once(press(VK_OEM_6)), std::nullopt, std::nullopt, {VK_OEM_6}},
        RuleCase{"ADeadKeyThenALetter", {},
                 at_once({key(true, VK_OEM_6), key(false, VK_OEM_6), key(true, 'E', L'\u00ea'), key(false, 'E', L'e')}),
                 3, std::nullopt, {VK_OEM_6}},
        RuleCase{"ADeadKeyTypedTwice", {},
                 at_once({key(true, VK_OEM_6), key(false, VK_OEM_6), key(true, VK_OEM_6, L'^'), key(false, VK_OEM_6)}),
                 3, std::nullopt, {VK_OEM_6}},
        // Where the same key is no dead key, it is a key like any other,
        // with or without a character (with Ctrl held it gives none).
        RuleCase{"TheSameKeyWhereItIsNoDeadKey", {}, at_once(press(VK_OEM_6)), 1, std::nullopt, {VK_OEM_4}},
        // An extended key is never a dead key.
        RuleCase{"AnExtendedKeyOfADeadKeysCode", {}, at_once({key(true, VK_OEM_6, 0, ENHANCED_KEY),
                                                              key(false, VK_OEM_6, 0, ENHANCED_KEY)}),
                 1, std::nullopt, {VK_OEM_6}},
        // An input method takes the key as VK_PROCESSKEY, whose release
        // comes as the key's own: that is no key press to wait 1.5 s on.
        RuleCase{"AKeyTakenByAnInputMethod", {}, at_once({key(true, VK_PROCESSKEY), key(false, 'A')}), std::nullopt},
        // A key pressed in what was typed ahead is held from before: its
        // repeats and its release are no key press; a key held from before
        // and released there is a key press again.
        RuleCase{"AKeyPressedInTheTypedAhead", {}, {{0ms, X_DOWN}, {500ms, X_DOWN}, {600ms, X_UP}}, std::nullopt,
                 std::nullopt, {}, {X_DOWN}},
        RuleCase{"AKeyHeldFromBeforeReleasedInTheTypedAhead", {VK_RETURN}, at_once({ENTER_DOWN, ENTER_UP}), 1,
                 std::nullopt, {}, {ENTER_UP}},
        RuleCase{"AKeyPressedAndReleasedInTheTypedAhead", {}, at_once({X_DOWN, X_UP}), 1, std::nullopt, {},
                 {X_DOWN, X_UP}},
        RuleCase{"AltAndAnArrowApartFromTheKeypad",
                 {},
                 {{0ms, key(true, VK_MENU, 0, LEFT_ALT_PRESSED)},
                  {10ms, key(true, VK_UP, 0, LEFT_ALT_PRESSED | ENHANCED_KEY)},
                  {20ms, key(false, VK_UP, 0, LEFT_ALT_PRESSED | ENHANCED_KEY)}},
                 2}),
    [](const auto& test) { return test.param.name; });
// clang-format on

// A console on a clock of its own, whose records come at the times given
// from the start of the wait (those before it were typed ahead), and whose
// time goes on only while the wait waits for input, so that the wait's times
// are tried to the millisecond. Each reading of the clock takes a
// microsecond: a wait that only looks at the clock still comes to its
// deadlines.
class ScriptedConsole : public KeyWaitConsole {
public:
    explicit ScriptedConsole(std::vector<Step> script) : coming(std::move(script))
    {
        std::stable_sort(coming.begin(), coming.end(),
                         [](const Step& one, const Step& other) { return one.at < other.at; });
    }

    bool discard_input() override
    {
        const auto first = coming.begin() + static_cast<std::ptrdiff_t>(next);
        next += arrived();
        return std::any_of(first, coming.begin() + static_cast<std::ptrdiff_t>(next),
                           [](const Step& step) { return is_key_down(step.record); });
    }

    [[nodiscard]] bool set_for_the_wait() override { return true; }

    [[nodiscard]] bool has_input_within(std::optional<std::chrono::milliseconds> time) override
    {
        if (arrived() > 0) {
            return true;
        }
        const auto until = time ? std::optional(now + std::max(*time, 0ms)) : std::nullopt;
        if (next < coming.size() && (!until || start + coming[next].at <= *until)) {
            now = start + coming[next].at;
            return true;
        }
        // With no time given and nothing to come, the console is gone.
        now = until.value_or(now);
        return false;
    }

    [[nodiscard]] std::size_t read(std::span<INPUT_RECORD> records) override
    {
        if (!has_input_within(std::nullopt)) {
            return 0;
        }
        const std::size_t count = std::min(arrived(), records.size());
        for (std::size_t record = 0; record < count; ++record) {
            records[record] = coming[next + record].record;
        }
        next += count;
        return count;
    }

    KeyWaitRule::Clock::time_point clock() { return now += std::chrono::microseconds{1}; }

    [[nodiscard]] std::chrono::microseconds time_passed() const
    {
        return std::chrono::duration_cast<std::chrono::microseconds>(now - start);
    }

    // Neither read nor discarded.
    [[nodiscard]] std::size_t unread() const { return coming.size() - next; }

private:
    // Come by now and not read yet.
    [[nodiscard]] std::size_t arrived() const
    {
        const auto later = std::find_if(coming.begin() + static_cast<std::ptrdiff_t>(next), coming.end(),
                                        [&](const Step& step) { return start + step.at > now; });
        return static_cast<std::size_t>(later - coming.begin()) - next;
    }

    std::vector<Step> coming;
    std::size_t next = 0;
    KeyWaitRule::Clock::time_point start = KeyWaitRule::Clock::time_point{} + 1h;
    KeyWaitRule::Clock::time_point now = start;
};

struct TimedWait {
    const char* name;
    std::vector<Step> script;
    std::chrono::milliseconds ends_at;
};

// A paste coming in chunks of twenty keys, `every` apart, from `from` until
// `until`.
std::vector<Step> paste_in_chunks(std::chrono::milliseconds from, std::chrono::milliseconds every,
                                  std::chrono::milliseconds until)
{
    std::vector<Step> steps;
    for (auto when = from; when <= until; when += every) {
        const auto chunk = records_at(when, keys_typed(20));
        steps.insert(steps.end(), chunk.begin(), chunk.end());
    }
    return steps;
}

// Scripts of records, one after the other.
std::vector<Step> operator+(std::vector<Step> one, const std::vector<Step>& other)
{
    one.insert(one.end(), other.begin(), other.end());
    return one;
}

class KeyWaitTimes : public testing::TestWithParam<TimedWait> {};

// The wait ends when it should, to the millisecond, with everything that
// came before its end read (or discarded) and nothing that comes after.
TEST_P(KeyWaitTimes, EndsOnTimeWithWhatCameBeforeTheEndReadAndNothingAfter)
{
    const auto& [name, script, ends_at] = GetParam();
    ScriptedConsole console(script);
    KeyWaitRule rule({});
    wait_for_key_on(console, rule, [&] { return console.clock(); });
    const std::chrono::duration<double, std::milli> ended = console.time_passed();
    EXPECT_NEAR(ended.count(), static_cast<double>(ends_at.count()), 1.0);
    const auto after_the_end =
        std::count_if(script.begin(), script.end(), [&](const Step& step) { return step.at > ends_at; });
    EXPECT_EQ(console.unread(), static_cast<std::size_t>(after_the_end));
}

constexpr auto KEY_AT = 1s;
// A slow paste: chunks of twenty keys this far apart, which the quiet time
// must hold together.
constexpr auto PASTE_EVERY = 50ms;

INSTANTIATE_TEST_SUITE_P(
    Console, KeyWaitTimes,
    testing::Values(
        TimedWait{"TheKeyAlone", records_at(KEY_AT, press('X', L'x')), KEY_AT + QUIET_TIME},
        // The quiet time after the key, both ways: a record that comes just
        // that long after the one before goes with the key, one that comes a
        // millisecond later does not.
        TimedWait{"ARecordTheQuietTimeAfterTheKeyGoesWithIt",
                  records_at(KEY_AT, press('X', L'x')) + records_at(KEY_AT + QUIET_TIME, {key(true, 'Y', L'y')}),
                  KEY_AT + 2 * QUIET_TIME},
        TimedWait{"AKeyJustLongerThanTheQuietTimeAfterTheKeyIsLeft",
                  records_at(KEY_AT, press('X', L'x')) + records_at(KEY_AT + QUIET_TIME + 1ms, press('D', L'd')),
                  KEY_AT + QUIET_TIME},
        // What comes with the key is read, so the reading ends with the
        // quiet after it, and a key typed 0.4 s after the key is left.
        TimedWait{
            "AKeyFourTenthsOfASecondAfterTheKeyIsLeft",
            records_at(KEY_AT, {key(true, 'X', L'x')}) + records_at(KEY_AT + QUIET_TIME / 4, {key(false, 'X', L'x')}) +
                records_at(KEY_AT + QUIET_TIME / 2, press('Y', L'y')) + records_at(KEY_AT + 400ms, press('D', L'd')),
            KEY_AT + QUIET_TIME / 2 + QUIET_TIME},
        // Records that keep coming are read for the longest drain, no longer.
        TimedWait{"APasteAfterTheKeyIsReadForTheLongestDrain",
                  records_at(KEY_AT, press('X', L'x')) +
                      paste_in_chunks(KEY_AT + PASTE_EVERY / 2, PASTE_EVERY, 3 * KEY_AT),
                  KEY_AT + LONGEST_DRAIN},
        // With nothing typed ahead, a key at once is the key (and the one
        // after it is left).
        TimedWait{"AKeyAsTheWaitBegins", records_at(1ms, press('K', L'k')) + records_at(KEY_AT, press('D', L'd')),
                  1ms + QUIET_TIME},
        // What was typed ahead and still comes as the wait begins is typed
        // ahead too, until the console has been quiet for the quiet time: a
        // paste begun before the wait and going on for seconds, then a key.
        TimedWait{"APasteStillComingAsTheWaitBegins",
                  paste_in_chunks(-200ms, PASTE_EVERY, 3s) + records_at(4s, press('K', L'k')), 4s + QUIET_TIME},
        // The release of the last answer's key, left as the wait begins,
        // is no typing.
        TimedWait{"TheLastAnswersKeyReleasedAsTheWaitBegins",
                  records_at(-10ms, {key(false, VK_RETURN, L'\r')}) + records_at(1ms, press('K', L'k')) +
                      records_at(KEY_AT, press('D', L'd')),
                  1ms + QUIET_TIME},
        // A key pressed in what still comes of the typed-ahead, and held on
        // past it: its repeats and its release are no key press.
        TimedWait{"AKeyPressedInTheTypedAheadAndHeldOn",
                  records_at(-10ms, press('A', L'a')) + records_at(QUIET_TIME / 2, {key(true, 'X', L'x')}) +
                      records_at(600ms, {key(true, 'X', L'x')}) + records_at(650ms, {key(false, 'X', L'x')}) +
                      records_at(KEY_AT, press('K', L'k')),
                  KEY_AT + QUIET_TIME},
        TimedWait{"InputTypedAheadThatHasStopped",
                  records_at(-10ms, press(VK_RETURN, L'\r')) + records_at(KEY_AT, press('K', L'k')),
                  KEY_AT + QUIET_TIME},
        // The quiet time of what was typed ahead, both ways: a key just that
        // long after it is typed ahead too, one a millisecond later is the key.
        TimedWait{"AKeyTheQuietTimeAfterTheTypedAheadIsTypedAhead",
                  records_at(-10ms, press('A', L'a')) + records_at(QUIET_TIME / 2, press('B', L'b')) +
                      records_at(QUIET_TIME / 2 + QUIET_TIME, press('C', L'c')) + records_at(KEY_AT, press('K', L'k')),
                  KEY_AT + QUIET_TIME},
        TimedWait{"AKeyJustLongerThanTheQuietTimeAfterTheTypedAheadIsTheKey",
                  records_at(-10ms, press('A', L'a')) + records_at(QUIET_TIME / 2, press('B', L'b')) +
                      records_at(QUIET_TIME / 2 + QUIET_TIME + 1ms, press('K', L'k')) +
                      records_at(KEY_AT, press('D', L'd')),
                  QUIET_TIME / 2 + 2 * QUIET_TIME + 1ms}),
    [](const auto& test) { return test.param.name; });

// Looked at for longer than a key pressed would take to end the wait, even
// one whose release never came.
TEST(Console, NothingButAKeyPressEndsTheWait)
{
    const ConsoleInput console;
    ASSERT_TRUE(console.is_console()) << "run this test with a console";
    const Waiter waiter(console);
    ASSERT_TRUE(console.wait_for_key_mode());
    console.put(not_key_presses());
    EXPECT_FALSE(waiter.ends_within(2500ms)) << "no key was pressed yet";
    press_a_key_and_expect_the_end(console, waiter);
}

// A paste after the key longer than the wait reads what comes with the
// key: records are put as fast as the console takes them until the wait is
// over. It ends all the same, and what was still queued then is discarded:
// left are only the few batches put as it ended, where several hundred
// thousand records would be.
TEST(Console, APasteLongerThanTheWaitReadsIsCutOffAndDiscarded)
{
    const auto paste = keys_typed(500);
    const ConsoleInput console;
    ASSERT_TRUE(console.is_console()) << "run this test with a console";
    const Waiter waiter(console);
    ASSERT_TRUE(console.wait_for_key_mode());
    console.put(press('X', L'x'));
    const auto pasting_until = support::Clock::now() + support::PATIENCE;
    std::size_t put = 0;
    while (!waiter.ends_within(0ms) && support::Clock::now() < pasting_until) {
        console.put(paste);
        put += paste.size();
    }
    ASSERT_TRUE(waiter.ends_within(0ms)) << "still reading after " << put << " records";
    EXPECT_LE(console.pending(), 10 * paste.size()) << put << " records put";
}

// A key pressed as soon as the console is set for the wait counts: what
// was typed ahead is discarded before that, never after.
TEST(Console, AKeyPressedAsTheWaitBeginsEndsIt)
{
    const ConsoleInput console;
    ASSERT_TRUE(console.is_console()) << "run this test with a console";
    const Waiter waiter(console);
    const auto patience = support::Clock::now() + support::PATIENCE;
    while (!console.in_key_mode() && support::Clock::now() < patience) {}
    press_a_key_and_expect_the_end(console, waiter);
}

// A paste that is still coming as the wait begins is typed ahead, for as
// long as it goes on: it does not end the wait, and the first key after the
// console has been quiet does, with nothing left for the next program.
TEST(Console, APasteStillComingAsTheWaitBeginsIsTypedAhead)
{
    const auto chunk = keys_typed(20);
    const ConsoleInput console;
    ASSERT_TRUE(console.is_console()) << "run this test with a console";
    console.put(chunk);
    const Waiter waiter(console);
    const auto pasting_until = support::Clock::now() + 1500ms;
    while (support::Clock::now() < pasting_until && !waiter.ends_within(0ms)) {
        std::this_thread::sleep_for(QUIET_TIME / 5);
        console.put(chunk);
    }
    EXPECT_FALSE(waiter.ends_within(2 * QUIET_TIME)) << "the paste ended the wait";
    press_a_key_and_expect_the_end(console, waiter);
}

// Many records with the key are read a batch at a time: the wait ends a
// little after the quiet time, long before the longest drain would end it
// (read one at a time, twenty thousand take seconds).
TEST(Console, ALargeBurstWithTheKeyIsReadInBatches)
{
    auto records = press('X', L'x');
    const auto typed = keys_typed(10'000);
    records.insert(records.end(), typed.begin(), typed.end());
    const ConsoleInput console;
    ASSERT_TRUE(console.is_console()) << "run this test with a console";
    const Waiter waiter(console);
    ASSERT_TRUE(console.wait_for_key_mode());
    const auto put_at = support::Clock::now();
    console.put(records);
    ASSERT_TRUE(waiter.ends_within(support::PATIENCE));
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(support::Clock::now() - put_at);
    EXPECT_LT(took, LONGEST_DRAIN / 2);
    EXPECT_EQ(console.pending(), 0U);
}

// The console input of the wait, with a key pressed on it as soon as it is
// set for the wait.
class KeyPressedAsSoonAsSet : public ConsoleInputForTheWait {
public:
    explicit KeyPressedAsSoonAsSet(const ConsoleInput& console) : keyboard(console) {}

    [[nodiscard]] bool set_for_the_wait() override
    {
        const bool set = ConsoleInputForTheWait::set_for_the_wait();
        keyboard.put(press('K', L'k'));
        return set;
    }

private:
    const ConsoleInput& keyboard;
};

// What was typed ahead is discarded before the console is set for the wait,
// never after: a key pressed as soon as it is set ends the wait.
TEST(Console, AKeyPressedAsSoonAsTheConsoleIsSetEndsTheWait)
{
    const ConsoleInput console;
    ASSERT_TRUE(console.is_console()) << "run this test with a console";
    const Waiter waiter(console, [&] {
        KeyWaitRule rule({});
        KeyPressedAsSoonAsSet input(console);
        wait_for_key_on(input, rule, KeyWaitRule::Clock::now);
    });
    ASSERT_TRUE(waiter.ends_within(support::PATIENCE));
    EXPECT_EQ(console.pending(), 0U);
}

// On a clock that moves on by more than the longest drain each time it is
// read, every deadline the wait sets is past when it next looks: a time
// already past is no wait at all, not one of 49 days.
TEST(Console, ADeadlineAlreadyPastIsNoWait)
{
    const ConsoleInput console;
    ASSERT_TRUE(console.is_console()) << "run this test with a console";
    auto time = KeyWaitRule::Clock::now();
    const Waiter waiter(console, [&] {
        KeyWaitRule rule({});
        ConsoleInputForTheWait input;
        wait_for_key_on(input, rule, [&] { return time += LONGEST_DRAIN + 1ms; });
    });
    ASSERT_TRUE(console.wait_for_key_mode());
    press_a_key_and_expect_the_end(console, waiter);
}

// Wine's layout, the US one, has no dead key: the lookup of the console's
// layout says so of every key.
TEST(Console, TheUsLayoutHasNoDeadKey)
{
    constexpr WORD US_ENGLISH = 0x0409;
    if (LOWORD(reinterpret_cast<std::uintptr_t>(GetKeyboardLayout(0))) != US_ENGLISH) {
        GTEST_SKIP() << "another layout than the US one";
    }
    for (WORD virtual_key = 1; virtual_key < 255; ++virtual_key) {
        EXPECT_FALSE(is_dead_key_of_the_layout(virtual_key)) << virtual_key;
    }
}

// A key held down as the system has it (its state, not a console record),
// let go with the object.
class HeldKey {
public:
    explicit HeldKey(WORD key) : virtual_key(key) { send(0); }
    ~HeldKey() { send(KEYEVENTF_KEYUP); }
    HeldKey(const HeldKey&) = delete;
    HeldKey& operator=(const HeldKey&) = delete;

    [[nodiscard]] bool is_down() const
    {
        return support::eventually(
            [&] { return (static_cast<unsigned short>(GetAsyncKeyState(virtual_key)) & 0x8000U) != 0; });
    }

private:
    void send(DWORD flags) const
    {
        INPUT input{};
        input.type = INPUT_KEYBOARD;
        input.ki.wVk = virtual_key;
        input.ki.dwFlags = flags;
        (void)SendInput(1, &input, sizeof input);
    }

    WORD virtual_key;
};

// A key down as the wait begins, as the last answer's Enter held a little
// long: its repeats, watched for longer than a key pressed and never let go
// would take, and its release are no key press; a key pressed after it is.
// F13, which no other test presses: the state is the desktop's, shared with
// the tests that run beside this one.
TEST(Console, AKeyHeldAsTheWaitBeginsIsNoKeyPress)
{
    const ConsoleInput console;
    ASSERT_TRUE(console.is_console()) << "run this test with a console";
    std::optional<HeldKey> f13(std::in_place, static_cast<WORD>(VK_F13));
    ASSERT_TRUE(f13->is_down()) << "the system does not have the key down";
    const Waiter waiter(console);
    ASSERT_TRUE(console.wait_for_key_mode());
    console.put({key(true, VK_F13), key(true, VK_F13)});
    EXPECT_FALSE(waiter.ends_within(KeyWaitRule::NEXT_REPEAT_WITHIN + 500ms)) << "the held key's repeats ended it";
    f13.reset();
    console.put({key(false, VK_F13)});
    EXPECT_FALSE(waiter.ends_within(300ms)) << "the held key's release ended it";
    press_a_key_and_expect_the_end(console, waiter);
}

// The highest of many handles made at once: each handle left open takes a
// free place below it and moves it up, wherever the handles closed since
// have left holes (the lowest free handle alone would be the one a
// waiter's thread closes again as it ends).
std::uintptr_t highest_of_many_new_handles()
{
    std::vector<HANDLE> events(100);
    std::generate(events.begin(), events.end(), [] { return CreateEventW(nullptr, TRUE, FALSE, nullptr); });
    std::uintptr_t highest = 0;
    for (const HANDLE event : events) {
        highest = std::max(highest, reinterpret_cast<std::uintptr_t>(event));
        (void)CloseHandle(event);
    }
    return highest;
}

// Each wait closes what it opened: after many waits, the process has the
// same handles as before. The first wait is left out, as it sets up what
// lasts for the run (the control handler's).
TEST(Console, EachWaitClosesWhatItOpened)
{
    const ConsoleInput console;
    ASSERT_TRUE(console.is_console()) << "run this test with a console";
    const auto wait_for_one_key = [&] {
        const Waiter waiter(console);
        ASSERT_TRUE(console.wait_for_key_mode());
        press_a_key_and_expect_the_end(console, waiter);
    };
    wait_for_one_key();
    const std::uintptr_t highest_before = highest_of_many_new_handles();
    for (int waits = 0; waits < 20; ++waits) {
        wait_for_one_key();
    }
    EXPECT_EQ(highest_of_many_new_handles(), highest_before);
}

struct ConsoleWindow {
    const char* name;
    const wchar_t* window_class;
    bool station_visible;
    bool window_visible;
    bool has_a_keyboard;
};

class Keyboard : public testing::TestWithParam<ConsoleWindow> {};

// Where the window station is hidden, only a pseudo console (an SSH
// session's) can be typed into; not the console window of a service or of
// a scheduled task. On the station shown, a classic console window started
// hidden cannot be typed into either; a pseudo console's window is never
// shown, and another host's (Wine's, around a terminal) may be hidden too.
TEST_P(Keyboard, IsThereOnlyWhereSomebodyCanTypeIntoTheConsole)
{
    const auto& window = GetParam();
    EXPECT_EQ(can_be_typed_into(window.window_class, window.station_visible, window.window_visible),
              window.has_a_keyboard);
}

// The rows of the table are laid out by hand, one a line where they fit.
// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Console, Keyboard,
    testing::Values(ConsoleWindow{"PseudoConsoleOnAHiddenStation", L"PseudoConsoleWindow", false, false, true},
                    ConsoleWindow{"ClassicWindowOnAHiddenStation", L"ConsoleWindowClass", false, true, false},
                    ConsoleWindow{"PseudoConsoleOnTheStationShown", L"PseudoConsoleWindow", true, false, true},
                    ConsoleWindow{"ClassicWindowShown", L"ConsoleWindowClass", true, true, true},
                    ConsoleWindow{"ClassicWindowHidden", L"ConsoleWindowClass", true, false, false},
                    ConsoleWindow{"OtherHostsWindowHidden", L"WineConsoleClass", true, false, true},
                    ConsoleWindow{"OtherHostsWindowOnAHiddenStation", L"WineConsoleClass", false, false, false}),
    [](const auto& test) { return test.param.name; });
// clang-format on

TEST(Console, KeysTypedAheadDoNotEndTheWait)
{
    const ConsoleInput console;
    ASSERT_TRUE(console.is_console()) << "run this test with a console";
    console.put(press(VK_RETURN, L'\r'));
    console.put(press('5', L'5'));

    const Waiter waiter(console);
    ASSERT_TRUE(console.wait_for_key_mode());
    EXPECT_FALSE(waiter.ends_within(500ms)) << "keys typed before the wait are no answer to it";
    press_a_key_and_expect_the_end(console, waiter);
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
