/*
 * Converts text between UTF-16 and UTF-8 with two system calls each way, the first for the size
 * alone and the second to fill a string of that size. Towards UTF-8, lone surrogates are replaced
 * beforehand, because the flag passed there makes the system refuse them.
 */
#include "utf8_win32.h"

#include <windows.h>

#include <algorithm>

namespace {

std::wstring with_lone_surrogates_replaced(std::wstring text)
{
    constexpr wchar_t REPLACEMENT_CHARACTER = 0xFFFD;
    for (std::size_t at = 0; at < text.size(); ++at) {
        // A pair is stepped over whole: in D83D DE00 0041 the scan goes from 0 to 2. A high
        // surrogate at the very end has no partner and is replaced.
        if (IS_HIGH_SURROGATE(text[at]) && at + 1 < text.size() && IS_LOW_SURROGATE(text[at + 1])) {
            ++at;
        } else if (IS_HIGH_SURROGATE(text[at]) || IS_LOW_SURROGATE(text[at])) {
            text[at] = REPLACEMENT_CHARACTER;
        }
    }
    return text;
}

} // namespace

std::string utf8_of(std::wstring_view text)
{
    const std::wstring whole = with_lone_surrogates_replaced(std::wstring(text));
    const auto length = static_cast<int>(whole.size());
    const int size =
        WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, whole.data(), length, nullptr, 0, nullptr, nullptr);
    std::string bytes(static_cast<std::size_t>(std::max(size, 0)), '\0');
    (void)WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, whole.data(), length, bytes.data(), size, nullptr,
                              nullptr);
    return bytes;
}

std::wstring utf16_of(std::string_view bytes)
{
    const auto length = static_cast<int>(bytes.size());
    const int size = MultiByteToWideChar(CP_UTF8, 0, bytes.data(), length, nullptr, 0);
    std::wstring text(static_cast<std::size_t>(std::max(size, 0)), L'\0');
    (void)MultiByteToWideChar(CP_UTF8, 0, bytes.data(), length, text.data(), size);
    return text;
}
