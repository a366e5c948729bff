// The built program on a real pseudo-terminal, as an operator meets it: the
// dialogue at the console, the final key wait, and the terminal as it was
// left afterwards.

#include "expected_texts.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <utmp.h>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr auto PATIENCE = 10s;

// A text as the terminal shows it: every line end is CR LF.
std::string on_terminal(const std::string& text)
{
    std::string shown;
    for (const char c : text) {
        shown += c == '\n' ? std::string("\r\n") : std::string(1, c);
    }
    return shown;
}

// Checks `done` until it holds or patience runs out; true when it held.
template <typename Condition>
bool eventually(Condition done)
{
    const auto deadline = Clock::now() + PATIENCE;
    while (!done()) {
        if (Clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

const std::string CLOSING_RULE = on_terminal(expected::REPORT_CLOSING_RULE);
const std::string REPORT_OF_ONE_GROUP = on_terminal(expected::report_of_one_kind(170, 30));

// The program running with a pseudo-terminal as its controlling terminal.
// The test keeps the terminal's own end open too, to look at its settings
// and at what is left in its input queue.
struct SessionOptions {
    // Answers given from a file as standard input, not typed at the terminal.
    std::optional<std::string> answers_from_file;
    bool ignore_hangup = false;
};

class TerminalSession {
public:
    explicit TerminalSession(const SessionOptions& options = {})
    {
        if (openpty(&master, &terminal, nullptr, nullptr, nullptr) != 0) {
            ADD_FAILURE() << "openpty failed";
            return;
        }
        settings_before = settings();
        if (options.answers_from_file) {
            answers_path = write_answers(*options.answers_from_file);
        }
        child = fork();
        if (child == 0) {
            start_program(options);
        }
    }

    ~TerminalSession()
    {
        if (child > 0 && !exit_status) {
            kill(child, SIGKILL);
            waitpid(child, nullptr, 0);
        }
        close_if_open(master);
        close_if_open(terminal);
        if (!answers_path.empty()) {
            unlink(answers_path.c_str());
        }
    }

    TerminalSession(const TerminalSession&) = delete;
    TerminalSession& operator=(const TerminalSession&) = delete;

    void type(std::string_view keys) const
    {
        ASSERT_EQ(write(master, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
    }

    // Waits for `text` to be shown after what earlier calls waited for, and
    // returns everything shown up to its end; fails the test when `text`
    // does not appear in time.
    std::string read_until(std::string_view text)
    {
        eventually([&] {
            read_shown(50ms);
            return shown.find(text, cursor) != std::string::npos;
        });
        const auto found = shown.find(text, cursor);
        if (found == std::string::npos) {
            ADD_FAILURE() << "never shown: " << text << "\nshown: " << shown;
            return shown;
        }
        cursor = found + text.size();
        return shown.substr(0, cursor);
    }

    // What the terminal has shown from the start, including anything new.
    const std::string& all_shown()
    {
        while (read_shown(100ms)) {
        }
        return shown;
    }

    [[nodiscard]] termios settings() const
    {
        termios current{};
        tcgetattr(terminal, &current);
        return current;
    }

    [[nodiscard]] const termios& original_settings() const { return settings_before; }

    // True once the program has the terminal in key-at-a-time mode: no line
    // buffering and no echo.
    bool wait_for_key_mode() const
    {
        return eventually([&] { return (settings().c_lflag & (ICANON | ECHO)) == 0; });
    }

    bool running()
    {
        return !exit_status && !reap(WNOHANG);
    }

    // The wait status of the ended program, or nothing when it did not end in time.
    std::optional<int> wait_for_exit()
    {
        eventually([&] { return exit_status || reap(WNOHANG); });
        return exit_status;
    }

    // The bytes typed but not read by the program, once it has ended.
    std::string unread_input() const
    {
        termios drain = settings();
        drain.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
        drain.c_cc[VMIN] = 0;
        drain.c_cc[VTIME] = 0;
        EXPECT_EQ(tcsetattr(terminal, TCSANOW, &drain), 0);
        std::string unread;
        char buffer[64];
        for (ssize_t got = 0; (got = read(terminal, buffer, sizeof buffer)) > 0;) {
            unread.append(buffer, static_cast<std::size_t>(got));
        }
        return unread;
    }

    void hang_up() { close_if_open(master); }

    void put_back_original_settings() const
    {
        EXPECT_EQ(tcsetattr(terminal, TCSANOW, &settings_before), 0);
    }

    bool wait_until_stopped() const
    {
        int status = 0;
        return waitpid(child, &status, WUNTRACED) == child && WIFSTOPPED(status);
    }

    [[nodiscard]] pid_t pid() const { return child; }

private:
    [[noreturn]] void start_program(const SessionOptions& options) const
    {
        close(master);
        if (options.ignore_hangup && signal(SIGHUP, SIG_IGN) == SIG_ERR) {
            _exit(126);
        }
        // A new session with the pseudo-terminal as its controlling
        // terminal and as standard input, output and error.
        if (login_tty(terminal) != 0) {
            _exit(126);
        }
        if (!answers_path.empty()) {
            const int file = open(answers_path.c_str(), O_RDONLY);
            if (file < 0 || dup2(file, STDIN_FILENO) < 0) {
                _exit(126);
            }
            close(file);
        }
        execl(SURVEY_PROGRAM, SURVEY_PROGRAM, static_cast<char*>(nullptr));
        _exit(127);
    }

    bool read_shown(std::chrono::milliseconds timeout)
    {
        pollfd request{master, POLLIN, 0};
        if (master < 0 || poll(&request, 1, static_cast<int>(timeout.count())) <= 0) {
            return false;
        }
        char buffer[4096];
        const ssize_t got = read(master, buffer, sizeof buffer);
        if (got <= 0) {
            return false;
        }
        shown.append(buffer, static_cast<std::size_t>(got));
        return true;
    }

    bool reap(int flags)
    {
        int status = 0;
        if (waitpid(child, &status, flags) == child) {
            exit_status = status;
            return true;
        }
        return false;
    }

    static void close_if_open(int& fd)
    {
        if (fd >= 0) {
            close(fd);
            fd = -1;
        }
    }

    static std::string write_answers(const std::string& answers)
    {
        char name[] = "/tmp/survey-answers-XXXXXX";
        const int fd = mkstemp(name);
        EXPECT_GE(fd, 0);
        EXPECT_EQ(write(fd, answers.data(), answers.size()), static_cast<ssize_t>(answers.size()));
        close(fd);
        return name;
    }

    int master = -1;
    int terminal = -1;
    std::string answers_path;
    pid_t child = -1;
    termios settings_before{};
    std::optional<int> exit_status;
    std::string shown;
    std::size_t cursor = 0;
};

void expect_same_settings(const termios& after, const termios& before)
{
    EXPECT_EQ(after.c_iflag, before.c_iflag);
    EXPECT_EQ(after.c_oflag, before.c_oflag);
    EXPECT_EQ(after.c_cflag, before.c_cflag);
    EXPECT_EQ(after.c_lflag, before.c_lflag);
    EXPECT_EQ(std::vector<cc_t>(std::begin(after.c_cc), std::end(after.c_cc)),
              std::vector<cc_t>(std::begin(before.c_cc), std::end(before.c_cc)));
}

void expect_exit_zero(const std::optional<int>& status)
{
    ASSERT_TRUE(status.has_value()) << "the program did not end";
    ASSERT_TRUE(WIFEXITED(*status)) << "wait status " << *status;
    EXPECT_EQ(WEXITSTATUS(*status), 0);
}

// With the answers from a file the dialogue runs through at once: returns
// when the report is out and the program waits for its key.
void reach_the_key_wait(TerminalSession& session)
{
    session.read_until(CLOSING_RULE);
    ASSERT_TRUE(session.wait_for_key_mode());
    ASSERT_TRUE(session.running());
}

struct Conversation {
    const char* name;
    // Each answer is typed only once the text before it has been shown.
    std::vector<std::pair<std::string, std::string>> steps;
    std::string transcript;
};

void PrintTo(const Conversation& conversation, std::ostream* out)
{
    *out << conversation.name;
}

class AtTheConsole : public testing::TestWithParam<Conversation> {};

TEST_P(AtTheConsole, PromptsComeBeforeAnswersAndTheReportWaitsForOneKey)
{
    TerminalSession session;
    for (const auto& [prompt, answer] : GetParam().steps) {
        session.read_until(prompt);
        session.type(answer);
    }
    EXPECT_EQ(session.read_until(CLOSING_RULE), GetParam().transcript);

    ASSERT_TRUE(session.wait_for_key_mode());
    EXPECT_EQ(session.settings().c_lflag & ISIG, 0U) << "Ctrl-C must be a key like any other";
    std::this_thread::sleep_for(200ms);
    EXPECT_TRUE(session.running()) << "the report must stay until a key is pressed";

    session.type("k");
    expect_exit_zero(session.wait_for_exit());
    expect_same_settings(session.settings(), session.original_settings());
    EXPECT_EQ(session.all_shown(), GetParam().transcript) << "the key must not be echoed";
    EXPECT_EQ(session.unread_input(), "");
}

// The answer's own Enter ends the prompt line, so two empty lines stand above
// the heading; after answers typed ahead on one line, only one does.
INSTANTIATE_TEST_SUITE_P(
    Terminal, AtTheConsole,
    testing::Values(Conversation{"OneAnswerPerLine",
                                 {{"Numero di persone:  ", "1\n"},
                                  {"Altezza:  ", "170\n"},
                                  {"Eta':  ", "30\n"},
                                  {"Numero di persone:  ", "0\n"}},
                                 "Numero di persone:  1\r\nAltezza:  170\r\nEta':  30\r\nNumero di persone:  0\r\n" +
                                     REPORT_OF_ONE_GROUP},
                    Conversation{"AllAnswersOnOneLine",
                                 {{"Numero di persone:  ", "1 170 30 0\n"}},
                                 "Numero di persone:  1 170 30 0\r\nAltezza:  Eta':  Numero di persone:  " +
                                     REPORT_OF_ONE_GROUP}),
    [](const auto& test) { return test.param.name; });

struct KeyPress {
    const char* name;
    std::string typed;
    std::string left_unread;
};

void PrintTo(const KeyPress& key, std::ostream* out)
{
    *out << key.name;
}

class KeyWait : public testing::TestWithParam<KeyPress> {};

// Answers from a file: the dialogue runs through at once, and the key is
// still read from the terminal. One whole key is consumed, and no more.
TEST_P(KeyWait, ConsumesExactlyOneKeyFromTheTerminal)
{
    TerminalSession session({.answers_from_file = "1 170 30 0\n"});
    ASSERT_NO_FATAL_FAILURE(reach_the_key_wait(session));

    session.type(GetParam().typed);
    expect_exit_zero(session.wait_for_exit());
    expect_same_settings(session.settings(), session.original_settings());
    EXPECT_EQ(session.unread_input(), GetParam().left_unread);
}

INSTANTIATE_TEST_SUITE_P(Terminal, KeyWait,
                         testing::Values(KeyPress{"Letter", "x", ""}, KeyPress{"Enter", "\r", ""},
                                         KeyPress{"CtrlC", "\x03", ""}, KeyPress{"CtrlZ", "\x1a", ""},
                                         KeyPress{"CtrlS", "\x13", ""}, KeyPress{"Escape", "\x1b", ""},
                                         KeyPress{"ArrowUp", "\x1b[A", ""}, KeyPress{"F1", "\x1bOP", ""},
                                         KeyPress{"F5", "\x1b[15~", ""}, KeyPress{"AltX", "\x1bx", ""},
                                         KeyPress{"AccentedLetter", "\xc3\xa8", ""},
                                         KeyPress{"EuroSign", "\xe2\x82\xac", ""},
                                         KeyPress{"TwoLettersTypedTogether", "xy", "y"},
                                         KeyPress{"ArrowThenLetter", "\x1b[Ay", "y"},
                                         KeyPress{"AccentedLetterThenLetter", "\xc3\xa8y", "y"}),
                         [](const auto& test) { return test.param.name; });

class FatalSignal : public testing::TestWithParam<int> {};

TEST_P(FatalSignal, DuringTheWaitRestoresTheTerminalBeforeDying)
{
    TerminalSession session({.answers_from_file = "0\n"});
    ASSERT_NO_FATAL_FAILURE(reach_the_key_wait(session));

    kill(session.pid(), GetParam());
    const auto status = session.wait_for_exit();
    ASSERT_TRUE(status.has_value());
    ASSERT_TRUE(WIFSIGNALED(*status)) << "wait status " << *status;
    EXPECT_EQ(WTERMSIG(*status), GetParam());
    expect_same_settings(session.settings(), session.original_settings());
}

INSTANTIATE_TEST_SUITE_P(Terminal, FatalSignal, testing::Values(SIGTERM, SIGHUP, SIGINT),
                         [](const auto& test) { return std::string(sigabbrev_np(test.param)); });

TEST(Terminal, AfterAStopTheWaitTakesTheTerminalAgain)
{
    TerminalSession session({.answers_from_file = "0\n"});
    ASSERT_NO_FATAL_FAILURE(reach_the_key_wait(session));

    // Stopped, as by a job-control shell, which sets its own terminal
    // settings back before it continues the job.
    kill(session.pid(), SIGSTOP);
    ASSERT_TRUE(session.wait_until_stopped());
    session.put_back_original_settings();
    kill(session.pid(), SIGCONT);
    ASSERT_TRUE(session.wait_for_key_mode()) << "still waiting, with no echo and no line buffering";

    session.type("k");
    expect_exit_zero(session.wait_for_exit());
    expect_same_settings(session.settings(), session.original_settings());
    EXPECT_EQ(session.unread_input(), "");
}

TEST(Terminal, HangUpEndsTheWait)
{
    // With hang-ups ignored, as under nohup, the program must still notice
    // that its terminal is gone rather than wait forever.
    TerminalSession session({.answers_from_file = "0\n", .ignore_hangup = true});
    ASSERT_NO_FATAL_FAILURE(reach_the_key_wait(session));

    session.hang_up();
    expect_exit_zero(session.wait_for_exit());
}

} // namespace
