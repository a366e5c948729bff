#pragma once

// Windows speaks UTF-16; the program's texts are UTF-8.

#include <string>
#include <string_view>

// The text as UTF-8, every surrogate that is not half of a pair (which
// UTF-8 cannot hold) taken as U+FFFD, the replacement character, so that
// the operator still sees that something stood there.
[[nodiscard]] std::string utf8_of(std::wstring_view text);

// The UTF-8 bytes as UTF-16, a byte that is no part of a character taken as
// U+FFFD.
[[nodiscard]] std::wstring utf16_of(std::string_view bytes);
