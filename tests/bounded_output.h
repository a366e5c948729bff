#pragma once

// What a test keeps of an output, up to a bound: a loop that does not end
// fails its test, saying so, instead of filling the machine's memory.

#include <cstddef>
#include <functional>
#include <ostream>
#include <streambuf>
#include <string>
#include <string_view>
#include <utility>

namespace support {

// Far more than any test writes into one output.
inline constexpr std::size_t OUTPUT_BOUND = std::size_t{1} << 20;

// Keeps what is written up to `bound` bytes. The first write past it calls
// `passed` (which fails the test) and fails, as every later one does, like
// a write to a full disk: the code under test then stops writing.
class BoundedOutput : public std::streambuf {
public:
    using Passed = std::function<void(std::size_t bound)>;

    explicit BoundedOutput(Passed when_passed, std::size_t limit = OUTPUT_BOUND)
        : passed(std::move(when_passed)), bound(limit)
    {}

    [[nodiscard]] const std::string& str() const { return kept; }

    // Takes the bytes that fit; false, and nothing taken, for any past the bound.
    bool take(std::string_view bytes)
    {
        if (over || bytes.size() > bound - kept.size()) {
            if (!over) {
                over = true;
                passed(bound);
            }
            return false;
        }
        kept.append(bytes);
        return true;
    }

protected:
    int_type overflow(int_type c) override
    {
        if (traits_type::eq_int_type(c, traits_type::eof())) {
            return traits_type::not_eof(c);
        }
        const char byte = traits_type::to_char_type(c);
        return take(std::string_view(&byte, 1)) ? c : traits_type::eof();
    }

    std::streamsize xsputn(const char* bytes, std::streamsize count) override
    {
        return take(std::string_view(bytes, static_cast<std::size_t>(count))) ? count : 0;
    }

private:
    Passed passed;
    std::size_t bound;
    std::string kept;
    bool over = false;
};

// An output stream over a BoundedOutput of its own.
class BoundedStream : public std::ostream {
public:
    explicit BoundedStream(BoundedOutput::Passed when_passed, std::size_t limit = OUTPUT_BOUND)
        : std::ostream(nullptr), buffer(std::move(when_passed), limit)
    {
        rdbuf(&buffer);
    }
    BoundedStream(const BoundedStream&) = delete;
    BoundedStream& operator=(const BoundedStream&) = delete;

    [[nodiscard]] const std::string& str() const { return buffer.str(); }

private:
    BoundedOutput buffer;
};

} // namespace support
