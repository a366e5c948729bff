// The built Windows program on a console, as an operator meets it: answers
// from a file, the report at once, and then a wait that only a key pressed
// at the console ends. Needs a console (under Wine: a pseudo-terminal around
// the test), which the program shares.

#include "console_input_win32.h"
#include "expected_texts.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <optional>
#include <string>

namespace {

using namespace std::chrono_literals;
using support::ConsoleInput;
using support::press;

// The report's last line, as a Windows text stream ends it.
const std::string CLOSING_RULE = expected::REPORT_CLOSING_RULE.substr(0, 57) + "\r\n";

std::wstring temporary_path()
{
    wchar_t folder[MAX_PATH];
    wchar_t path[MAX_PATH];
    EXPECT_NE(GetTempPathW(MAX_PATH, folder), 0U);
    EXPECT_NE(GetTempFileNameW(folder, L"svy", 0, path), 0U);
    return path;
}

HANDLE open_inheritable(const std::wstring& path, DWORD access, DWORD disposition)
{
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    return CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &inherit,
                       disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// survey.exe started with `answers` as its standard input and a file as its
// standard output and error; ended and cleaned up with the object.
class Program {
public:
    explicit Program(const std::string& answers, DWORD creation_flags = 0)
        : answers_path(temporary_path()), output_path(temporary_path())
    {
        const HANDLE answers_file = open_inheritable(answers_path, GENERIC_WRITE, CREATE_ALWAYS);
        DWORD written = 0;
        WriteFile(answers_file, answers.data(), static_cast<DWORD>(answers.size()), &written, nullptr);
        CloseHandle(answers_file);

        const HANDLE input = open_inheritable(answers_path, GENERIC_READ, OPEN_EXISTING);
        const HANDLE output_file = open_inheritable(output_path, GENERIC_WRITE, CREATE_ALWAYS);
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = input;
        startup.hStdOutput = output_file;
        startup.hStdError = output_file;
        std::wstring command_line = L"survey.exe";
        started = CreateProcessW(L"" SURVEY_PROGRAM, command_line.data(), nullptr, nullptr, TRUE, creation_flags,
                                 nullptr, nullptr, &startup, &process) != 0;
        EXPECT_TRUE(started) << "CreateProcess failed: " << GetLastError();
        CloseHandle(input);
        CloseHandle(output_file);
    }
    ~Program()
    {
        if (started) {
            if (WaitForSingleObject(process.hProcess, 0) == WAIT_TIMEOUT) {
                TerminateProcess(process.hProcess, 99);
                WaitForSingleObject(process.hProcess, 10'000);
            }
            CloseHandle(process.hProcess);
            CloseHandle(process.hThread);
        }
        DeleteFileW(answers_path.c_str());
        DeleteFileW(output_path.c_str());
    }
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    [[nodiscard]] std::string output() const
    {
        const HANDLE file = CreateFileW(output_path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        std::string text(64 * 1024, '\0');
        DWORD got = 0;
        ReadFile(file, text.data(), static_cast<DWORD>(text.size()), &got, nullptr);
        CloseHandle(file);
        text.resize(got);
        return text;
    }

    // True once the output holds `text`, within the patience of the tests.
    [[nodiscard]] bool shows(const std::string& text) const
    {
        return support::eventually([&] { return output().find(text) != std::string::npos; });
    }

    // The exit code, or nothing while the program still runs after `patience`.
    [[nodiscard]] std::optional<DWORD> exit_code_within(std::chrono::milliseconds patience) const
    {
        if (!started || WaitForSingleObject(process.hProcess, static_cast<DWORD>(patience.count())) != WAIT_OBJECT_0) {
            return std::nullopt;
        }
        DWORD code = 0;
        GetExitCodeProcess(process.hProcess, &code);
        return code;
    }

private:
    std::wstring answers_path;
    std::wstring output_path;
    PROCESS_INFORMATION process{};
    bool started = false;
};

// The answers come from a file, so the key can only come from the console;
// keys already typed there before the wait are no answer to it.
TEST(ConsoleProgram, WaitsAfterTheReportForOneKeyAtTheConsole)
{
    const ConsoleInput console;
    ASSERT_TRUE(console.is_console()) << "run this test with a console";
    console.put(press(VK_RETURN, L'\r'));
    console.put(press('5', L'5'));

    const Program program("1 170 30\n0\n");
    ASSERT_TRUE(program.shows(CLOSING_RULE));
    ASSERT_TRUE(console.wait_for_key_mode());
    EXPECT_EQ(program.exit_code_within(500ms), std::nullopt) << "the report must stay until a key is pressed";

    console.put(press('X', L'x'));
    EXPECT_EQ(program.exit_code_within(10s), 0U);
    EXPECT_EQ(console.pending(), 0U);
}

// A console that has no window has no keyboard anyone could press.
TEST(ConsoleProgram, WithoutAConsoleWindowItEndsAtOnce)
{
    const Program program("1 170 30\n0\n", CREATE_NO_WINDOW);
    EXPECT_EQ(program.exit_code_within(10s), 0U);
    EXPECT_NE(program.output().find(CLOSING_RULE), std::string::npos);
}

} // namespace
