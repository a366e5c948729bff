// The program's arguments on Windows, read from the command line as UTF-16
// and given as UTF-8.

#include "console.h"
#include "utf8_win32.h"

#include <windows.h>

#include <shellapi.h>

#include <memory>
#include <string>
#include <vector>

namespace {

struct LocalMemoryRelease {
    void operator()(LPWSTR* memory) const { (void)LocalFree(memory); }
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
        texts.push_back(utf8_of(arguments.get()[at]));
    }
    return texts;
}
