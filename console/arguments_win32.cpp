// The program's arguments on Windows, read from the command line as UTF-16
// and given as UTF-8.

#include "console.h"

#include <windows.h>

#include <shellapi.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

// The text with every surrogate that is not half of a pair (which UTF-8
// cannot hold) taken as U+FFFD, the replacement character, so that the
// operator still sees that something stood there.
std::wstring with_lone_surrogates_replaced(std::wstring text)
{
    constexpr wchar_t REPLACEMENT_CHARACTER = 0xFFFD;
    for (std::size_t at = 0; at < text.size(); ++at) {
        if (IS_HIGH_SURROGATE(text[at]) && at + 1 < text.size() && IS_LOW_SURROGATE(text[at + 1])) {
            ++at;
        } else if (IS_HIGH_SURROGATE(text[at]) || IS_LOW_SURROGATE(text[at])) {
            text[at] = REPLACEMENT_CHARACTER;
        }
    }
    return text;
}

std::string as_utf8(const wchar_t* argument)
{
    const std::wstring text = with_lone_surrogates_replaced(argument);
    const auto length = static_cast<int>(text.size());
    const int size = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text.data(), length, nullptr, 0, nullptr, nullptr);
    std::string bytes(static_cast<std::size_t>(std::max(size, 0)), '\0');
    WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text.data(), length, bytes.data(), size, nullptr, nullptr);
    return bytes;
}

struct LocalMemoryRelease {
    void operator()(LPWSTR* memory) const { LocalFree(memory); }
};

} // namespace

// From the command line as UTF-16, not from the C runtime's arguments, which
// come through the ANSI code page: it loses what the code page lacks, and
// maps some characters to look-alikes ("\uFF0F\uFF1F" to "/?").
std::vector<std::string> program_arguments(int argc, char** argv)
{
    int count = 0;
    const std::unique_ptr<LPWSTR, LocalMemoryRelease> arguments(CommandLineToArgvW(GetCommandLineW(), &count));
    if (!arguments) {
        return argc <= 1 ? std::vector<std::string>{} : std::vector<std::string>(argv + 1, argv + argc);
    }
    std::vector<std::string> texts;
    for (int at = 1; at < count; ++at) {
        texts.push_back(as_utf8(arguments.get()[at]));
    }
    return texts;
}
