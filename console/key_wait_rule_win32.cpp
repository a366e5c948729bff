// Which input records end the Windows key wait, and whether a console can
// be typed into at all: the rules of key_wait_win32.h.

#include "key_wait_win32.h"

#include <algorithm>
#include <utility>

namespace {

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
// Alt held to compose a character, which comes with the release of Alt; nor
// a dead key, whose accent comes with the next key, nor the key an input
// method takes for itself (VK_PROCESSKEY), whose release never comes as
// such and whose characters come apart from it.
bool is_counted_press(const KEY_EVENT_RECORD& key, const KeyWaitRule::DeadKeys& is_dead_key)
{
    const bool alt_held = (key.dwControlKeyState & (LEFT_ALT_PRESSED | RIGHT_ALT_PRESSED)) != 0;
    if (alt_held && is_keypad_digit(key)) {
        return false;
    }
    if (key.uChar.UnicodeChar != 0) {
        return true;
    }
    const bool extended = (key.dwControlKeyState & ENHANCED_KEY) != 0;
    return !is_lone_modifier(key.wVirtualKeyCode) && key.wVirtualKeyCode != VK_PROCESSKEY &&
           (extended || !is_dead_key(key.wVirtualKeyCode));
}

// The release of Alt that carries the character composed on the keypad.
bool is_composed_character(const KEY_EVENT_RECORD& key)
{
    return !key.bKeyDown && key.wVirtualKeyCode == VK_MENU && key.uChar.UnicodeChar != 0;
}

} // namespace

bool can_be_typed_into(std::wstring_view console_window_class, bool window_station_visible, bool window_visible)
{
    if (console_window_class == PSEUDO_CONSOLE_WINDOW) {
        return true;
    }
    return window_station_visible && (window_visible || console_window_class != CLASSIC_CONSOLE_WINDOW);
}

bool is_key_down(const INPUT_RECORD& record)
{
    return record.EventType == KEY_EVENT && record.Event.KeyEvent.bKeyDown;
}

bool is_dead_key_of_the_layout(WORD virtual_key)
{
    // The keys are translated by the thread of the console's window, with
    // the input language the user chose there; this program's own thread,
    // which has no window, keeps the one it started with. Without a window
    // (thread 0) the program's own layout is all there is. The layout marks
    // a dead key's character with the highest bit.
    const HKL layout = GetKeyboardLayout(GetWindowThreadProcessId(GetConsoleWindow(), nullptr));
    return (MapVirtualKeyExW(virtual_key, MAPVK_VK_TO_CHAR, layout) & 0x80000000U) != 0;
}

KeyWaitRule::KeyWaitRule(std::set<WORD> keys_down_at_start, DeadKeys dead_keys_of_the_layout)
    : held_from_before(std::move(keys_down_at_start)), is_dead_key(std::move(dead_keys_of_the_layout))
{}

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
        if (!pressed && !held_from_before.contains(virtual_key) && is_counted_press(key, is_dead_key)) {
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

void KeyWaitRule::see_typed_ahead(const INPUT_RECORD& record)
{
    if (record.EventType != KEY_EVENT) {
        return;
    }
    const KEY_EVENT_RECORD& key = record.Event.KeyEvent;
    if (key.bKeyDown) {
        held_from_before.insert(key.wVirtualKeyCode);
    } else {
        held_from_before.erase(key.wVirtualKeyCode);
    }
}

std::optional<KeyWaitRule::Clock::time_point> KeyWaitRule::deadline() const
{
    if (!pressed) {
        return std::nullopt;
    }
    return std::min(pressed_at + LONGEST_PRESS, last_seen_down + NEXT_REPEAT_WITHIN);
}
