#include "input.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string_view>
#include <utility>

namespace {

constexpr char32_t REPLACEMENT_CHARACTER = 0xFFFD;

bool is_high_surrogate(char32_t unit)
{
    return unit >= 0xD800 && unit <= 0xDBFF;
}

bool is_low_surrogate(char32_t unit)
{
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

// Appends the UTF-8 bytes of `code_point` at `out`; returns the end.
char* put_utf8(char32_t code_point, char* out)
{
    const auto byte = [](char32_t bits) { return static_cast<char>(static_cast<std::uint8_t>(bits)); };
    if (code_point < 0x80) {
        *out++ = byte(code_point);
    } else if (code_point < 0x800) {
        *out++ = byte(0xC0 | (code_point >> 6));
        *out++ = byte(0x80 | (code_point & 0x3F));
    } else if (code_point < 0x10000) {
        *out++ = byte(0xE0 | (code_point >> 12));
        *out++ = byte(0x80 | ((code_point >> 6) & 0x3F));
        *out++ = byte(0x80 | (code_point & 0x3F));
    } else {
        *out++ = byte(0xF0 | (code_point >> 18));
        *out++ = byte(0x80 | ((code_point >> 12) & 0x3F));
        *out++ = byte(0x80 | ((code_point >> 6) & 0x3F));
        *out++ = byte(0x80 | (code_point & 0x3F));
    }
    return out;
}

} // namespace

InputBuffer::InputBuffer(Reader reader) : read(std::move(reader)) {}

void InputBuffer::read_more()
{
    const auto got = read(std::span(raw).subspan(held), error);
    ended = got == 0;
    held += got;
}

// Reads until the bytes can no longer be the start of a mark (a terminal's
// first line may be shorter than one), then takes the mark off.
void InputBuffer::read_byte_order_mark()
{
    struct Mark {
        std::string_view bytes;
        // cppcheck-suppress unusedStructMember ; read through the mark found below
        Encoding encoding;
    };
    constexpr std::array MARKS{Mark{"\xEF\xBB\xBF", Encoding::utf8}, Mark{"\xFF\xFE", Encoding::utf16_little_endian},
                               Mark{"\xFE\xFF", Encoding::utf16_big_endian}};
    const auto start = [&] { return std::string_view(raw.data(), held); };
    const auto could_be_a_mark = [&] {
        return std::any_of(MARKS.begin(), MARKS.end(), [&](const Mark& mark) {
            return start().size() < mark.bytes.size() && mark.bytes.starts_with(start());
        });
    };
    do {
        read_more();
    } while (!ended && could_be_a_mark());
    const auto* const mark = std::find_if(MARKS.begin(), MARKS.end(),
                                          [&](const Mark& candidate) { return start().starts_with(candidate.bytes); });
    if (mark == MARKS.end()) {
        return;
    }
    encoding = mark->encoding;
    std::copy(raw.begin() + static_cast<std::ptrdiff_t>(mark->bytes.size()),
              raw.begin() + static_cast<std::ptrdiff_t>(held), raw.begin());
    held -= mark->bytes.size();
}

std::size_t InputBuffer::hand_on_utf8()
{
    std::copy_n(raw.begin(), held, decoded.begin());
    return std::exchange(held, 0);
}

// Decodes every whole code unit held; half a unit, or the first half of a
// surrogate pair, waits for the next read, unless the input has ended.
std::size_t InputBuffer::hand_on_utf16()
{
    const auto unit_at = [&](std::size_t at) -> char32_t {
        const char32_t first = static_cast<std::uint8_t>(raw[at]);
        const char32_t second = static_cast<std::uint8_t>(raw[at + 1]);
        return encoding == Encoding::utf16_little_endian ? first | (second << 8U) : (first << 8U) | second;
    };
    char* out = decoded.data();
    std::size_t at = 0;
    for (; held - at >= 2; at += 2) {
        char32_t code_point = unit_at(at);
        if (is_high_surrogate(code_point)) {
            if (held - at < 4) {
                if (!ended) {
                    break;
                }
                code_point = REPLACEMENT_CHARACTER;
            } else if (const char32_t low = unit_at(at + 2); is_low_surrogate(low)) {
                code_point = 0x10000 + ((code_point - 0xD800) << 10U) + (low - 0xDC00);
                at += 2;
            } else {
                code_point = REPLACEMENT_CHARACTER;
            }
        } else if (is_low_surrogate(code_point)) {
            code_point = REPLACEMENT_CHARACTER;
        }
        out = put_utf8(code_point, out);
    }
    if (ended && at < held) { // an odd byte at the very end
        out = put_utf8(REPLACEMENT_CHARACTER, out);
        at = held;
    }
    std::copy(raw.begin() + static_cast<std::ptrdiff_t>(at), raw.begin() + static_cast<std::ptrdiff_t>(held),
              raw.begin());
    held -= at;
    return static_cast<std::size_t>(out - decoded.data());
}

InputBuffer::int_type InputBuffer::underflow()
{
    // A read never follows the end: at a terminal it would wait for more.
    std::size_t filled = 0;
    while (filled == 0 && !(ended && held == 0)) {
        if (at_start) {
            read_byte_order_mark();
            at_start = false;
        } else if (!ended) {
            read_more();
        }
        filled = encoding == Encoding::utf8 ? hand_on_utf8() : hand_on_utf16();
    }
    if (filled == 0) {
        return traits_type::eof();
    }
    setg(decoded.data(), decoded.data(), decoded.data() + filled);
    return traits_type::to_int_type(decoded.front());
}
