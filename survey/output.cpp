#include "output.h"

#include <utility>

OutputBuffer::OutputBuffer(Device writer) : device(std::move(writer))
{
    setp(buffer.data(), buffer.data() + buffer.size());
}

// Writes everything held, however many writes the device takes for it. After
// a failure nothing more is written: what follows would make no sense alone.
bool OutputBuffer::write_held()
{
    std::span<const char> held(pbase(), pptr());
    while (!held.empty() && !error) {
        std::error_code attempt;
        const std::size_t written = device.write(held, attempt);
        if (!attempt && written > 0) {
            held = held.subspan(written);
        } else if (!attempt) { // no progress and no reason: it would never end
            error = std::make_error_code(std::errc::io_error);
        } else if (attempt == std::errc::resource_unavailable_try_again ||
                   attempt == std::errc::operation_would_block) {
            device.wait_until_writable();
        } else if (attempt != std::errc::interrupted) {
            error = attempt;
        }
    }
    setp(buffer.data(), buffer.data() + buffer.size());
    return !error;
}

// Twice the room, with what is held kept: nothing is written before the flush.
void OutputBuffer::make_room()
{
    const auto held = pptr() - pbase();
    buffer.resize(2 * buffer.size());
    setp(buffer.data(), buffer.data() + buffer.size());
    pbump(static_cast<int>(held));
}

OutputBuffer::int_type OutputBuffer::overflow(int_type character)
{
    if (error) {
        return traits_type::eof();
    }
    if (!traits_type::eq_int_type(character, traits_type::eof())) {
        make_room();
        *pptr() = traits_type::to_char_type(character);
        pbump(1);
    }
    return traits_type::not_eof(character);
}

int OutputBuffer::sync()
{
    return write_held() ? 0 : -1;
}
