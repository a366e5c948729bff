#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <string>
#include <system_error>
#include <vector>

// The program's arguments after its name, as UTF-8 text: on Windows as the
// user typed them (the command line read as UTF-16, an unpaired surrogate
// taken as U+FFFD, the replacement character), elsewhere as they are.
[[nodiscard]] std::vector<std::string> program_arguments(int argc, char** argv);

// Waits for one key press on the console keyboard, read from the console
// itself and never from standard input, without echo and without waiting for
// a line end. Only a key pressed during the wait counts: what was typed
// ahead is discarded, and so is whatever comes with the key. Returns at once
// when no console can be had.
void wait_for_key();

// For the lifetime of the object, while the dialogue and the report are
// written, a write to a closed pipe or past a file-size limit fails like any
// other instead of ending the process.
class WriteSignalsOff {
public:
    WriteSignalsOff();
    ~WriteSignalsOff();
    WriteSignalsOff(const WriteSignalsOff&) = delete;
    WriteSignalsOff& operator=(const WriteSignalsOff&) = delete;

private:
    // As found, where there are such signals: broken pipe, file too large.
    std::array<void (*)(int), 2> write_signal_actions{};
};

// The system's reason for a failure (a read or a write that failed), in the
// operator's language where the system has it. The language is taken from
// the environment when the first reason is asked for, as nothing else needs
// it and reading it costs a good part of a run; numbers are still read and
// written in the one form the program knows.
[[nodiscard]] std::string system_reason(std::error_code failure);

// Reads what standard input has, at most the size of `buffer`, waiting for it
// also where standard input does not block; standard input that is not a
// console is read as it is, byte for byte. Returns the number of bytes read,
// 0 at the end of the input; a read that fails returns 0 and sets `error`.
std::size_t read_standard_input(std::span<char> buffer, std::error_code& error);

enum class OutputStream { standard_output, standard_error };

// One write of `bytes` to the stream, with the platform's line ends. Returns
// how many of them were written; 0 with `error` set when it failed, was
// interrupted, or would have blocked.
std::size_t write_standard_stream(OutputStream stream, std::span<const char> bytes, std::error_code& error);

// Returns once a stream that does not block can take more.
void wait_until_writable(OutputStream stream);
