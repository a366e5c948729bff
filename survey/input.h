#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <span>
#include <streambuf>
#include <system_error>

// The dialogue's input as a stream buffer over a reader of raw bytes (in the
// program, standard input). A UTF-8 byte-order mark at the very start, as
// some editors write one, is skipped; and a read that fails ends the input
// like its end, with the failure kept for the caller to tell.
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
    std::size_t read_into(std::size_t offset);
    std::size_t fill_at_start();

    Reader read;
    std::array<char, 4096> buffer{};
    bool at_start = true;
    bool ended = false;
    std::error_code error;
};
