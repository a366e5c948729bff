// The standard streams on Windows. Standard input is read from its handle,
// as bytes, unless it is the console itself, read through the C runtime.
// Output goes straight to the handles.

#include "console.h"
#include "control_events_win32.h"

#include <windows.h>

#include <cerrno>
#include <string>
#include <string_view>

#include <io.h>

StandardStreams::StandardStreams() = default;

StandardStreams::~StandardStreams() = default;

// The C runtime's reasons come in one language only.
std::string system_reason(std::error_code failure)
{
    return failure.message();
}

// At the console, through the C runtime in text mode, in which Ctrl-Z and
// Enter end the input. Anything else straight from the handle, as it is (a
// Ctrl-Z byte in a file is ordinary bad input, as elsewhere), so that a
// standard input that is missing or cannot be read fails with the system's
// reason and never passes for the end of the input.
std::size_t read_standard_input(std::span<char> buffer, std::error_code& error)
{
    const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    DWORD mode = 0;
    if (GetConsoleMode(input, &mode)) {
        watch_control_events();
        const int got = _read(0, buffer.data(), static_cast<unsigned int>(buffer.size()));
        if (got <= 0 && cut_short_by_a_control_event()) {
            wait_to_be_ended();
        }
        if (got < 0) {
            error.assign(errno, std::generic_category());
            return 0;
        }
        return static_cast<std::size_t>(got);
    }
    DWORD got = 0;
    if (ReadFile(input, buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr)) {
        return got;
    }
    const DWORD failure = GetLastError();
    if (failure != ERROR_BROKEN_PIPE) { // else the pipe's writer has gone: the end of the input
        error.assign(static_cast<int>(failure), std::system_category());
    }
    return 0;
}

// Straight to the handle, not through the C runtime, which writes to a
// character device (the console, NUL) one byte at a time: each flush is one
// write wherever the stream goes. Lines end in CR LF, as Windows text does.
std::size_t write_standard_stream(OutputStream stream, std::span<const char> bytes, std::error_code& error)
{
    std::string text;
    text.reserve(bytes.size() + bytes.size() / 8);
    for (const char character : bytes) {
        if (character == '\n') {
            text += '\r';
        }
        text += character;
    }
    const HANDLE handle = GetStdHandle(stream == OutputStream::standard_output ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
    std::string_view left = text;
    while (!left.empty()) {
        DWORD written = 0;
        if (!WriteFile(handle, left.data(), static_cast<DWORD>(left.size()), &written, nullptr) || written == 0) {
            error.assign(static_cast<int>(GetLastError()), std::system_category());
            return 0;
        }
        left.remove_prefix(written);
    }
    return bytes.size();
}

// Windows' standard handles block.
void wait_until_writable(OutputStream /*stream*/) {}
