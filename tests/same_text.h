#pragma once

// Long texts compared so that a failure stays short: both lengths, the first
// offset where they part, and a few bytes around it, each invisible byte
// written out as the end-to-end cases show their differences.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>

namespace support {

// How many bytes of each text are shown before and after where they part.
inline constexpr std::size_t CONTEXT_BYTES = 40;

// A blank as a middle dot, a backslash doubled, a line end as \n, every
// other byte that is not printable ASCII as \xhh.
inline std::string visible(std::string_view bytes)
{
    std::string shown;
    for (const char byte : bytes) {
        const auto code = static_cast<unsigned char>(byte);
        if (byte == '\n') {
            shown += "\\n";
        } else if (byte == ' ') {
            shown += "\xC2\xB7";
        } else if (byte == '\\') {
            shown += "\\\\";
        } else if (code < 32 || code > 126) {
            constexpr std::string_view HEX_DIGITS = "0123456789abcdef";
            shown += "\\x";
            shown += HEX_DIGITS[code >> 4U];
            shown += HEX_DIGITS[code & 0xFU];
        } else {
            shown += byte;
        }
    }
    return shown;
}

// Around `offset` of `text`, with "..." where the text goes on.
inline std::string around(std::string_view text, std::size_t offset)
{
    const auto from = offset > CONTEXT_BYTES ? offset - CONTEXT_BYTES : 0;
    const auto to = std::min(text.size(), offset + CONTEXT_BYTES);
    return (from > 0 ? "..." : "") + visible(text.substr(from, offset - from)) + "[*]" +
           visible(text.substr(offset, to - offset)) + (to < text.size() ? "..." : "");
}

// Success when `actual` is `expected` byte for byte; else what tells them
// apart, [*] marking where they part.
inline testing::AssertionResult same_text(std::string_view actual, std::string_view expected)
{
    if (actual == expected) {
        return testing::AssertionSuccess();
    }
    const auto common = std::min(actual.size(), expected.size());
    const auto parted = static_cast<std::size_t>(
        std::mismatch(actual.begin(), actual.begin() + static_cast<std::ptrdiff_t>(common), expected.begin()).first -
        actual.begin());
    return testing::AssertionFailure() << "the texts part at byte " << parted << " (actual " << actual.size()
                                       << " bytes, expected " << expected.size()
                                       << ")\n  actual:   " << around(actual, parted)
                                       << "\n  expected: " << around(expected, parted);
}

} // namespace support
