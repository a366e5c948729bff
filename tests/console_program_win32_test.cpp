// The built Windows program on a console, as an operator meets it: answers
// from a file, the report at once, and then a wait that only a key pressed
// at the console ends. Needs a console (under Wine: a pseudo-terminal around
// the test), which the program shares.

#include "case_names.h"
#include "console_input_win32.h"
#include "answers.h"
#include "expected_texts.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace std::chrono_literals;
using support::ConsoleInput;
using support::press;
using support::PrintTo;

// The reports the tests wait for, whole, as a Windows text stream writes
// them: a line added to the report, or one written after it, is then told.
const std::string REPORT_OF_ONE_PERSON = expected::crlf_line_ends(expected::report_of_one_kind(answers::ONE_PERSON));
const std::string REPORT_OF_NOBODY = expected::crlf_line_ends(expected::REPORT_OF_NOBODY);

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

// A standard stream that the program cannot use: none at all, or one that
// fails (input from a file open only for writing, output to a pipe nobody
// reads).
enum class Broken { not_broken, closed, failing };

// A pipe whose ends the program can inherit.
struct PipeEnds {
    HANDLE read_end = nullptr;
    HANDLE write_end = nullptr;
};

PipeEnds inheritable_pipe()
{
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    PipeEnds ends;
    EXPECT_TRUE(CreatePipe(&ends.read_end, &ends.write_end, &inherit, 0));
    return ends;
}

// The pipe's end for writing, the one for reading closed.
HANDLE pipe_without_reader()
{
    const PipeEnds ends = inheritable_pipe();
    CloseHandle(ends.read_end);
    return ends.write_end;
}

HANDLE broken_input(Broken broken, const std::wstring& path)
{
    return broken == Broken::closed ? nullptr : open_inheritable(path, GENERIC_WRITE, OPEN_EXISTING);
}

HANDLE broken_output(Broken broken)
{
    return broken == Broken::closed ? nullptr : pipe_without_reader();
}

// How survey.exe is started: its answers from a file, or else typed at the
// console; its output to a file, or else to NUL; with these arguments; and
// where asked, with a standard stream broken (its standard error then
// alone in the output file).
struct Start {
    std::optional<std::string> answers;
    DWORD creation_flags = 0;
    bool output_to_nul = false;
    std::wstring arguments{};
    Broken input = Broken::not_broken;
    Broken output = Broken::not_broken;
    bool answers_through_a_pipe = false; // whose writer has gone once they are written
    std::wstring desktop{}; // window station and desktop; none: the test's
    bool errors_to_the_console = false; // standard error; else with the output
};

// The pipe's end for reading, holding `answers`, the one for writing closed.
HANDLE pipe_holding(const std::string& answers)
{
    const PipeEnds ends = inheritable_pipe();
    DWORD written = 0;
    EXPECT_TRUE(WriteFile(ends.write_end, answers.data(), static_cast<DWORD>(answers.size()), &written, nullptr));
    CloseHandle(ends.write_end);
    return ends.read_end;
}

// survey.exe started as asked, with its standard output and error in one
// place; ended and cleaned up with the object.
class Program {
public:
    explicit Program(const Start& start) : answers_path(temporary_path()), output_path(temporary_path())
    {
        const HANDLE answers_file = open_inheritable(answers_path, GENERIC_WRITE, CREATE_ALWAYS);
        DWORD written = 0;
        const std::string answers = start.answers.value_or("");
        WriteFile(answers_file, answers.data(), static_cast<DWORD>(answers.size()), &written, nullptr);
        CloseHandle(answers_file);

        const HANDLE input = start.input != Broken::not_broken ? broken_input(start.input, answers_path)
                             : start.answers_through_a_pipe    ? pipe_holding(answers)
                             : start.answers ? open_inheritable(answers_path, GENERIC_READ, OPEN_EXISTING)
                                             : open_inheritable(L"CONIN$", GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING);
        const HANDLE output_file = start.output_to_nul ? open_inheritable(L"NUL", GENERIC_WRITE, OPEN_EXISTING)
                                                       : open_inheritable(output_path, GENERIC_WRITE, CREATE_ALWAYS);
        const HANDLE standard_output = start.output != Broken::not_broken ? broken_output(start.output) : output_file;
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESTDHANDLES;
        std::wstring desktop = start.desktop;
        startup.lpDesktop = desktop.empty() ? nullptr : desktop.data();
        startup.hStdInput = input;
        startup.hStdOutput = standard_output;
        const HANDLE errors = start.errors_to_the_console
                                  ? open_inheritable(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING)
                                  : output_file;
        startup.hStdError = errors;
        std::wstring command_line = L"survey.exe " + start.arguments;
        started = CreateProcessW(L"" SURVEY_PROGRAM, command_line.data(), nullptr, nullptr, TRUE, start.creation_flags,
                                 nullptr, nullptr, &startup, &process) != 0;
        EXPECT_TRUE(started) << "CreateProcess failed: " << GetLastError();
        for (const HANDLE handle : {input, standard_output, output_file, errors}) {
            if (handle != nullptr && (handle != errors || errors != output_file)) {
                CloseHandle(handle);
            }
        }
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

// One key pressed at the console during the wait: the program ends with the
// status expected, and nothing of the key is left for the next program.
void press_a_key_and_expect_the_end(const ConsoleInput& console, const Program& program, DWORD expected_code = 0)
{
    console.put(press('K', L'k'));
    EXPECT_EQ(program.exit_code_within(10s), expected_code);
    EXPECT_EQ(console.pending(), 0U);
}

// The answers come from a file, so the key can only come from the console;
// keys already typed there before the wait are no answer to it.
TEST(ConsoleProgram, WaitsAfterTheReportForOneKeyAtTheConsole)
{
    const ConsoleInput console;
    ASSERT_TRUE(console.is_console()) << "run this test with a console";
    console.put(press(VK_RETURN, L'\r'));
    console.put(press('5', L'5'));

    const Program program({.answers = answers::session({answers::ONE_PERSON})});
    ASSERT_TRUE(program.shows(REPORT_OF_ONE_PERSON));
    ASSERT_TRUE(console.wait_for_key_mode());
    EXPECT_EQ(program.exit_code_within(500ms), std::nullopt) << "the report must stay until a key is pressed";

    press_a_key_and_expect_the_end(console, program);
}

// A console that has no window has no keyboard anyone could press.
TEST(ConsoleProgram, WithoutAConsoleWindowItEndsAtOnce)
{
    const Program program({.answers = answers::session({answers::ONE_PERSON}), .creation_flags = CREATE_NO_WINDOW});
    EXPECT_EQ(program.exit_code_within(10s), 0U);
    EXPECT_NE(program.output().find(REPORT_OF_ONE_PERSON), std::string::npos);
}

// A window station that nobody sees, as a service's or a scheduled task's,
// with a desktop; closed with the object.
class HiddenWindowStation {
public:
    HiddenWindowStation()
        : station(CreateWindowStationW(L"SurveyHidden", 0, WINSTA_ALL_ACCESS, nullptr)), own(GetProcessWindowStation())
    {
        if (station != nullptr && SetProcessWindowStation(station)) {
            desktop = CreateDesktopW(L"Default", nullptr, nullptr, 0, GENERIC_ALL, nullptr);
            SetProcessWindowStation(own);
        }
    }
    ~HiddenWindowStation()
    {
        if (desktop != nullptr) {
            CloseDesktop(desktop);
        }
        if (station != nullptr) {
            CloseWindowStation(station);
        }
    }
    HiddenWindowStation(const HiddenWindowStation&) = delete;
    HiddenWindowStation& operator=(const HiddenWindowStation&) = delete;

    [[nodiscard]] bool is_made() const { return desktop != nullptr; }

private:
    HWINSTA station;
    HWINSTA own;
    HDESK desktop = nullptr;
};

// Started there, the program shares the test's console, whose window no one
// on that station can see or type into: it ends at once after the report.
TEST(ConsoleProgram, OnAWindowStationNobodySeesItEndsAtOnce)
{
    const ConsoleInput console;
    ASSERT_TRUE(console.is_console()) << "run this test with a console";
    const HiddenWindowStation hidden;
    ASSERT_TRUE(hidden.is_made()) << GetLastError();
    const Program program({.answers = answers::session({answers::ONE_PERSON}), .desktop = L"SurveyHidden\\Default"});
    EXPECT_EQ(program.exit_code_within(10s), 0U);
    EXPECT_NE(program.output().find(REPORT_OF_ONE_PERSON), std::string::npos) << program.output();
}

// A pipe whose writer has gone has ended, as a file does.
TEST(ConsoleProgram, AnswersFromAPipeEndWithItsWriter)
{
    const Program program({.answers = answers::lines({answers::ONE_PERSON}),
                           .creation_flags = CREATE_NO_WINDOW,
                           .answers_through_a_pipe = true});
    EXPECT_EQ(program.exit_code_within(10s), 0U);
    EXPECT_NE(program.output().find(expected::crlf_line_ends(expected::report_of_one_kind(answers::ONE_PERSON))),
              std::string::npos)
        << program.output();
}

struct ArgumentShown {
    const char* name;
    const wchar_t* command_line; // after the program's name
    const char* shown;
};

class IgnoredArgument : public testing::TestWithParam<ArgumentShown> {};

// An argument from the UTF-16 command line, named as UTF-8 in the warning.
TEST_P(IgnoredArgument, IsShownAsItsUtf8)
{
    const Program program(
        {.answers = answers::END, .creation_flags = CREATE_NO_WINDOW, .arguments = GetParam().command_line});
    EXPECT_EQ(program.exit_code_within(10s), 0U);
    const auto shown = expected::ignored_argument(GetParam().shown);
    EXPECT_NE(program.output().find(expected::crlf_line_ends(shown)), std::string::npos) << program.output();
}

INSTANTIATE_TEST_SUITE_P(ConsoleProgram, IgnoredArgument,
                         testing::Values(
                             // Half a surrogate pair, which UTF-8 cannot hold, is shown as U+FFFD,
                             // the replacement character; a whole pair is one character.
                             ArgumentShown{"AnUnpairedSurrogateAsTheReplacementCharacter", L"\xD83Dx\xDE00\xD83D\xDE00",
                                           "\\xef\\xbf\\xbdx\\xef\\xbf\\xbd\\xf0\\x9f\\x98\\x80"},
                             // An empty argument is nothing between the quotes, no byte at all.
                             ArgumentShown{"AnEmptyArgumentAsNothing", L"\"\"", ""}),
                         [](const auto& test) { return test.param.name; });

struct FailingStream {
    const char* name;
    Broken input;
    Broken output;
};

// The system's reason for a read from the broken input or a write to the
// broken output, found by trying it here.
std::string reason_for(const FailingStream& failing, const std::wstring& path)
{
    const bool reading = failing.input != Broken::not_broken;
    const HANDLE handle = reading ? broken_input(failing.input, path) : broken_output(failing.output);
    char byte = '0';
    DWORD count = 0;
    const BOOL done =
        reading ? ReadFile(handle, &byte, 1, &count, nullptr) : WriteFile(handle, &byte, 1, &count, nullptr);
    const DWORD error = GetLastError();
    EXPECT_FALSE(done) << "the stream is not broken";
    if (handle != nullptr) {
        CloseHandle(handle);
    }
    return std::system_category().message(static_cast<int>(error));
}

class StandardStreamThatFails : public testing::TestWithParam<FailingStream> {};

// A standard stream that is missing or cannot be used fails the run with
// the system's reason, as a read or a write that fails does: no missing
// input passes for answers that have ended.
TEST_P(StandardStreamThatFails, IsToldAndFailsTheRun)
{
    const ConsoleInput console;
    ASSERT_TRUE(console.is_console()) << "run this test with a console";
    const Program program(
        {.answers = answers::session({answers::ONE_PERSON}), .input = GetParam().input, .output = GetParam().output});
    ASSERT_TRUE(console.wait_for_key_mode());
    press_a_key_and_expect_the_end(console, program, 1);
    const auto reason = reason_for(GetParam(), temporary_path());
    const auto told = GetParam().input != Broken::not_broken ? expected::read_failure(reason)
                                                             : expected::unwritten(expected::QUESTION_NAME, reason);
    EXPECT_NE(program.output().find(expected::crlf_line_ends(told)), std::string::npos) << program.output();
}

INSTANTIATE_TEST_SUITE_P(ConsoleProgram, StandardStreamThatFails,
                         testing::Values(FailingStream{"ClosedInput", Broken::closed, Broken::not_broken},
                                         FailingStream{"UnreadableInput", Broken::failing, Broken::not_broken},
                                         FailingStream{"ClosedOutput", Broken::not_broken, Broken::closed},
                                         FailingStream{"OutputToAPipeNobodyReads", Broken::not_broken,
                                                       Broken::failing}),
                         [](const auto& test) { return test.param.name; });

// The system's reason for `error` in the words and the language it has
// for the user, as the program tells it (UTF-8, without the line end and
// the full stop).
std::string system_words(DWORD error)
{
    std::wstring words(512, L'\0');
    words.resize(FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0,
                                words.data(), static_cast<DWORD>(words.size()), nullptr));
    while (!words.empty() && (words.back() == L'\r' || words.back() == L'\n' || words.back() == L'.')) {
        words.pop_back();
    }
    std::string bytes(4 * words.size(), '\0');
    bytes.resize(
        static_cast<std::size_t>(WideCharToMultiByte(CP_UTF8, 0, words.data(), static_cast<int>(words.size()),
                                                     bytes.data(), static_cast<int>(bytes.size()), nullptr, nullptr)));
    return bytes;
}

// All that the console's screen shows, as characters.
std::wstring console_screen()
{
    const HANDLE screen = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                      nullptr, OPEN_EXISTING, 0, nullptr);
    CONSOLE_SCREEN_BUFFER_INFO buffer{};
    std::wstring shown;
    if (GetConsoleScreenBufferInfo(screen, &buffer)) {
        shown.resize(static_cast<std::size_t>(buffer.dwSize.X) * static_cast<std::size_t>(buffer.dwSize.Y));
        DWORD read = 0;
        (void)ReadConsoleOutputCharacterW(screen, shown.data(), static_cast<DWORD>(shown.size()), {0, 0}, &read);
        shown.resize(read);
    }
    (void)CloseHandle(screen);
    return shown;
}

std::wstring utf16(const std::string& bytes)
{
    std::wstring text(bytes.size(), L'\0');
    text.resize(static_cast<std::size_t>(MultiByteToWideChar(CP_UTF8, 0, bytes.data(), static_cast<int>(bytes.size()),
                                                             text.data(), static_cast<int>(text.size()))));
    return text;
}

class InAGermanSession : public testing::TestWithParam<bool> {};

// The system's reason for a standard input that is missing, in a language
// whose words go beyond ASCII (German: "Ung\u00fcltiges Handle"): written
// to a file as UTF-8, like the rest of the output, and to the console as
// the characters themselves, which its code page of that language (850)
// shows as they are. The bytes of the reason in the ANSI code page, as the
// C runtime had it, would show there as other letters.
TEST_P(InAGermanSession, AReasonBeyondAsciiIsWrittenAsItsCharacters)
{
    const bool to_the_console = GetParam();
    const std::string reason = system_words(ERROR_INVALID_HANDLE);
    ASSERT_TRUE(std::any_of(reason.begin(), reason.end(), [](char byte) { return (byte & 0x80) != 0; }))
        << "the system's words are ASCII here: \"" << reason << '"';
    const ConsoleInput console;
    ASSERT_TRUE(console.is_console()) << "run this test with a console";
    const Program program({.answers = answers::END, .input = Broken::closed, .errors_to_the_console = to_the_console});
    ASSERT_TRUE(console.wait_for_key_mode());
    press_a_key_and_expect_the_end(console, program, 1);
    const auto told = expected::crlf_line_ends(expected::read_failure(reason));
    if (to_the_console) {
        EXPECT_NE(console_screen().find(utf16(told.substr(0, told.size() - 2))), std::wstring::npos);
    } else {
        EXPECT_NE(program.output().find(told), std::string::npos) << program.output();
    }
}

INSTANTIATE_TEST_SUITE_P(ConsoleProgram, InAGermanSession, testing::Values(false, true),
                         [](const auto& test) { return test.param ? "ToTheConsole" : "ToAFile"; });

// The keys that type `text` at the console.
std::vector<INPUT_RECORD> typed(std::string_view text)
{
    std::vector<INPUT_RECORD> records;
    for (const char character : text) {
        const auto virtual_key =
            static_cast<WORD>(character == '\r'  ? VK_RETURN
                              : character == ' ' ? VK_SPACE
                                                 : std::toupper(static_cast<unsigned char>(character)));
        const auto keys = press(virtual_key, static_cast<wchar_t>(character));
        records.insert(records.end(), keys.begin(), keys.end());
    }
    return records;
}

const std::vector<INPUT_RECORD> CTRL_Z = {support::key(true, 'Z', 0x1A, LEFT_CTRL_PRESSED),
                                          support::key(false, 'Z', 0x1A, LEFT_CTRL_PRESSED)};

// The answers typed at the console, as an operator does: Ctrl-Z and Enter
// end the input, and the report of the one group follows.
TEST(ConsoleProgram, AtTheConsoleCtrlZAndEnterEndTheInput)
{
    const ConsoleInput console;
    ASSERT_TRUE(console.is_console()) << "run this test with a console";
    const Program program({});
    console.put(typed(answers::words(answers::ONE_PERSON) + "\r"));
    console.put(CTRL_Z);
    console.put(typed("\r"));
    ASSERT_TRUE(program.shows(expected::crlf_line_ends(expected::report_of_one_kind(answers::ONE_PERSON))))
        << program.output();
    ASSERT_TRUE(console.wait_for_key_mode());
    press_a_key_and_expect_the_end(console, program);
}

// `0` Enter `x` Enter typed in one go: the `x` line is typed ahead of the
// wait, and no answer to it.
TEST(ConsoleProgram, AtTheConsoleALineTypedAheadOfTheWaitIsDiscarded)
{
    const ConsoleInput console;
    ASSERT_TRUE(console.is_console()) << "run this test with a console";
    const Program program({});
    console.put(typed("0\rx\r"));
    ASSERT_TRUE(program.shows(REPORT_OF_NOBODY)) << program.output();
    ASSERT_TRUE(console.wait_for_key_mode());
    EXPECT_EQ(program.exit_code_within(500ms), std::nullopt) << "the report must stay until a key is pressed";
    press_a_key_and_expect_the_end(console, program);
}

// The test survives the Ctrl-C it sends to every process on the console;
// its handler is its own, so the program started meanwhile does not inherit
// an order to ignore Ctrl-C.
class OwnCtrlCHandler {
public:
    OwnCtrlCHandler() { SetConsoleCtrlHandler(survive, TRUE); }
    ~OwnCtrlCHandler() { SetConsoleCtrlHandler(survive, FALSE); }
    OwnCtrlCHandler(const OwnCtrlCHandler&) = delete;
    OwnCtrlCHandler& operator=(const OwnCtrlCHandler&) = delete;

private:
    static BOOL WINAPI survive(DWORD /*event*/) { return TRUE; }
};

// Ctrl-C sent to the console during the wait (as Ctrl-Break is, or the
// window's closing) ends the program as the system ends a console program,
// and the console's mode is as found.
TEST(ConsoleProgram, ACtrlCDuringTheWaitEndsItWithTheModeAsFound)
{
    const ConsoleInput console;
    ASSERT_TRUE(console.is_console()) << "run this test with a console";
    const DWORD mode_before = console.mode();
    const OwnCtrlCHandler survive;
    const Program program({.answers = answers::END});
    ASSERT_TRUE(program.shows(REPORT_OF_NOBODY));
    ASSERT_TRUE(console.wait_for_key_mode());

    ASSERT_TRUE(GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0));
    // Windows ends it with STATUS_CONTROL_C_EXIT; Wine with 0.
    EXPECT_TRUE(program.exit_code_within(10s).has_value()) << "still waiting";
    EXPECT_EQ(console.mode(), mode_before);
}

// Ctrl-C at a question, an answer half typed: the program ends as the
// system ends a console program, with the console's mode as found, and says
// nothing more: neither the end of the input with a report, nor a read that
// failed. (Ctrl-Break takes the same way; Wine cannot send it.)
TEST(ConsoleProgram, ACtrlCAtAQuestionEndsItWithNothingMoreSaid)
{
    const ConsoleInput console;
    ASSERT_TRUE(console.is_console()) << "run this test with a console";
    const DWORD mode_before = console.mode();
    const OwnCtrlCHandler survive;
    const Program program({});
    ASSERT_TRUE(program.shows(expected::GROUP_SIZE_PROMPT));
    console.put(typed("1"));

    ASSERT_TRUE(GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0));
    EXPECT_TRUE(program.exit_code_within(10s).has_value()) << "still running";
    EXPECT_EQ(program.output(), expected::GROUP_SIZE_PROMPT);
    EXPECT_EQ(console.mode(), mode_before);
    // Wine's console keeps the line the program was reading, and would take
    // the next test's keys into it: Enter ends that line.
    console.put(typed("\r"));
}

// Output to a character device (NUL here) goes out a flush at a time: one
// write per message and per prompt. Byte by byte, as the C runtime writes to
// a character device, a megabyte of messages takes minutes.
TEST(ConsoleProgram, OutputToACharacterDeviceIsNotWrittenByteByByte)
{
    constexpr int REFUSED_GROUPS = 16'000; // a megabyte of messages, three prompts each
    std::string answers;
    for (int group = 0; group < REFUSED_GROUPS; ++group) {
        answers += expected::GROUP_TOO_LARGE + "\n";
    }
    const Program program(
        {.answers = answers + answers::END, .creation_flags = CREATE_NO_WINDOW, .output_to_nul = true});
    EXPECT_EQ(program.exit_code_within(30s), 0U);
}

} // namespace
