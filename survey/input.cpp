#include "input.h"

#include <algorithm>
#include <string_view>
#include <utility>

namespace {

constexpr std::string_view BYTE_ORDER_MARK = "\xEF\xBB\xBF";

} // namespace

InputBuffer::InputBuffer(Reader reader) : read(std::move(reader)) {}

std::size_t InputBuffer::read_into(std::size_t offset)
{
    const auto got = read(std::span(buffer).subspan(offset), error);
    ended = got == 0;
    return got;
}

// Reads until the bytes can no longer be the start of a byte-order mark
// (a terminal's first line may be shorter than one), then drops the mark.
std::size_t InputBuffer::fill_at_start()
{
    std::size_t filled = 0;
    do {
        filled += read_into(filled);
    } while (!ended && filled < BYTE_ORDER_MARK.size() &&
             BYTE_ORDER_MARK.starts_with(std::string_view(buffer.data(), filled)));
    if (!std::string_view(buffer.data(), filled).starts_with(BYTE_ORDER_MARK)) {
        return filled;
    }
    std::copy(buffer.begin() + BYTE_ORDER_MARK.size(), buffer.begin() + static_cast<std::ptrdiff_t>(filled),
              buffer.begin());
    return filled - BYTE_ORDER_MARK.size();
}

InputBuffer::int_type InputBuffer::underflow()
{
    // A read never follows the end: at a terminal it would wait for more.
    std::size_t filled = 0;
    while (filled == 0 && !ended) {
        filled = at_start ? fill_at_start() : read_into(0);
        at_start = false;
    }
    if (filled == 0) {
        return traits_type::eof();
    }
    setg(buffer.data(), buffer.data(), buffer.data() + filled);
    return traits_type::to_int_type(buffer.front());
}
