// The standard streams on Windows. Standard input is read from its handle,
// as bytes, unless it is the console itself, read through the C runtime.
// Output goes straight to the handles.

#include "console.h"
#include "control_events_win32.h"
#include "utf8_win32.h"

#include <windows.h>

#include <cerrno>
#include <cwctype>
#include <memory>
#include <string>
#include <string_view>

#include <io.h>

namespace {

struct LocalMemoryRelease {
    void operator()(wchar_t* memory) const { (void)LocalFree(memory); }
};

} // namespace

// Windows has no such signals: a write to a pipe nobody reads fails as it
// is.
WriteSignalsOff::WriteSignalsOff() = default;

WriteSignalsOff::~WriteSignalsOff() = default;

// The system's own words, in the language of its user interface, taken as
// UTF-16 so that no code page loses what they hold: the C runtime's come in
// one language only, and the ANSI code page is not the console's.
std::string system_reason(std::error_code failure)
{
    if (failure.category() != std::system_category()) {
        return failure.message();
    }
    wchar_t* words = nullptr;
    const DWORD length =
        FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, static_cast<DWORD>(failure.value()), 0, reinterpret_cast<wchar_t*>(&words), 0, nullptr);
    const std::unique_ptr<wchar_t, LocalMemoryRelease> owned(words);
    if (length == 0) {
        return failure.message();
    }
    // Told within a sentence of the program's: without the line end and the
    // full stop the system ends them with.
    std::wstring_view reason(words, length);
    while (!reason.empty() && (std::iswspace(reason.back()) != 0 || reason.back() == L'.')) {
        reason.remove_suffix(1);
    }
    return utf8_of(reason);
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

namespace {

// Writes all of `text` to the handle, in as few writes as it takes; false
// when one fails. Bytes, or to a console UTF-16 characters.
template <typename Character, typename Write>
bool write_all(std::basic_string_view<Character> text, Write write)
{
    while (!text.empty()) {
        DWORD written = 0;
        if (!write(text.data(), static_cast<DWORD>(text.size()), &written) || written == 0) {
            return false;
        }
        text.remove_prefix(written);
    }
    return true;
}

} // namespace

// Straight to the handle, not through the C runtime, which writes to a
// character device (the console, NUL) one byte at a time: each flush is one
// write wherever the stream goes. Lines end in CR LF, as Windows text does.
// The bytes are UTF-8 (the operator's texts are ASCII; a system reason or
// an argument need not be): written so to a file or a pipe, and to a
// console as the characters they stand for, which it shows whatever its
// code page.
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
    DWORD mode = 0;
    const bool written =
        GetConsoleMode(handle, &mode) != 0
            ? write_all<wchar_t>(utf16_of(text),
                                 [&](const wchar_t* characters, DWORD count, DWORD* done) {
                                     return WriteConsoleW(handle, characters, count, done, nullptr) != 0;
                                 })
            : write_all<char>(text, [&](const char* characters, DWORD count, DWORD* done) {
                  return WriteFile(handle, characters, count, done, nullptr) != 0;
              });
    if (!written) {
        error.assign(static_cast<int>(GetLastError()), std::system_category());
        return 0;
    }
    return bytes.size();
}

// Windows' standard handles block.
void wait_until_writable(OutputStream /*stream*/) {}
