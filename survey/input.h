#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <span>
#include <streambuf>
#include <system_error>

// The dialogue's input as a stream buffer over a reader of raw bytes (in the
// program, standard input). A byte-order mark at the very start, as some
// editors write one, tells the encoding: a UTF-8 mark is skipped, and a
// UTF-16 one (what Windows editors and shells save as "Unicode") has the rest
// read as UTF-16 of that byte order, handed on as UTF-8. A read that fails
// ends the input like its end, with the failure kept for the caller to tell.
class InputBuffer : public std::streambuf {
public:
    // Reads at most the size of the span; 0 at the end, or on a failure,
    // which it then sets.
    using Reader = std::function<std::size_t(std::span<char>, std::error_code&)>;

    explicit InputBuffer(Reader reader);

    // The failure that ended the input, if one did.
    [[nodiscard]] std::error_code failure() const { return error; }

protected:
    int_type underflow() override;

private:
    enum class Encoding { utf8, utf16_little_endian, utf16_big_endian };

    void read_more();
    void read_byte_order_mark();
    std::size_t hand_on_utf8();
    std::size_t hand_on_utf16();

    Reader read;
    static constexpr std::size_t READ_SIZE = 2048;

    // The bytes as read: `held` of them, from the front.
    std::array<char, READ_SIZE> raw{};
    std::size_t held = 0;
    // What the stream reads; room for the most that `raw` can decode to
    // (three bytes of UTF-8 for two of UTF-16).
    std::array<char, 2 * READ_SIZE> decoded{};
    Encoding encoding = Encoding::utf8;
    bool at_start = true;
    bool ended = false;
    std::error_code error;
};
