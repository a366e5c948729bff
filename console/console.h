#pragma once

#include <cstddef>
#include <span>
#include <system_error>

// Waits for one key press on the console keyboard, read from the console
// itself and never from standard input, without echo and without waiting for
// a line end. Only a key pressed during the wait counts: what was typed
// ahead is discarded, and so is whatever comes with the key. Returns at once
// when no console can be had.
void wait_for_key();

// The standard streams set up for the dialogue and the report, for the
// lifetime of the object: a write to a closed pipe fails like any other
// instead of ending the process, and standard input that is not a console
// is read as it is, byte for byte.
class StandardStreams {
public:
    StandardStreams();
    ~StandardStreams();
    StandardStreams(const StandardStreams&) = delete;
    StandardStreams& operator=(const StandardStreams&) = delete;

private:
    void (*broken_pipe_action)(int) = nullptr; // as found, where there are pipe signals
};

// Reads what standard input has, at most the size of `buffer`, waiting for it
// also where standard input does not block. Returns the number of bytes read,
// 0 at the end of the input; a read that fails returns 0 and sets `error`.
std::size_t read_standard_input(std::span<char> buffer, std::error_code& error);
