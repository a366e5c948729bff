// The built program on a real pseudo-terminal, as an operator meets it under
// a job-control shell: the dialogue at the console, the final key wait, stops
// and continues, signals, and the terminal as it was left afterwards.

#include "expected_texts.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <array>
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
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;
using support::eventually;

// A text as the terminal shows it: every line end is CR LF.
std::string on_terminal(const std::string& text)
{
    std::string shown;
    for (const char c : text) {
        shown += c == '\n' ? std::string("\r\n") : std::string(1, c);
    }
    return shown;
}

const std::string CLOSING_RULE = on_terminal(expected::REPORT_CLOSING_RULE);
const std::string REPORT_OF_ONE_GROUP = on_terminal(expected::report_of_one_kind(170, 30));
const std::string& GROUP_SIZE_PROMPT = expected::GROUP_SIZE_PROMPT;
const std::string& HEIGHT_PROMPT = expected::HEIGHT_PROMPT;
const std::string& AGE_PROMPT = expected::AGE_PROMPT;

// The settings a shell's line editor keeps while it reads a command line.
termios line_editor_settings(termios settings)
{
    settings.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    settings.c_cc[VMIN] = 1;
    settings.c_cc[VTIME] = 0;
    return settings;
}

struct SessionOptions {
    // Answers given from a file as standard input, not typed at the terminal.
    std::optional<std::string> answers_from_file{};
    bool standard_input_closed = false;
    // Started as `survey &`; the terminal has the shell's line-editor
    // settings meanwhile.
    bool in_background = false;
    // Started in the background by a process that is gone, as by
    // `(survey < answers &)`: nothing is left to stop or continue its
    // process group (orphaned), and the test is the one to reap it.
    bool orphaned = false;
    // Signals the program is started with ignored, as by nohup.
    std::vector<int> ignored_signals{};
};

// What the job-control shell tells the test: the program's process id, a
// command carried out, or a change of the program's state from waitpid().
struct ShellReport {
    enum Kind : char { STARTED, DONE, STATE } kind;
    int value;
};

// The job-control shell of the session: session leader with the
// pseudo-terminal as its controlling terminal, it starts the program in a
// process group of its own, gives it the foreground or takes it back on the
// test's word ('F', 'B'), and reports every change of the program's state.
class Shell {
public:
    // The shell's controlling terminal, and its channel to the test.
    struct Ends {
        int terminal;
        int channel;
    };

    explicit Shell(const Ends& ends) : terminal(ends.terminal), channel(ends.channel) {}

    [[noreturn]] void run(const SessionOptions& options, const std::string& answers_path) const
    {
        if (setsid() < 0 || ioctl(terminal, TIOCSCTTY, 0) != 0) {
            _exit(126);
        }
        // As shells do: hang-ups and terminal access from the background
        // don't concern the shell itself.
        set_action(SIGHUP, SIG_IGN);
        set_action(SIGTTOU, SIG_IGN);
        if (options.orphaned) {
            start_orphan(options, answers_path);
        }
        const pid_t program = fork();
        if (program == 0) {
            start_program(options, answers_path);
        }
        setpgid(program, program);
        tell({ShellReport::STARTED, program});
        serve(program);
    }

private:
    static void set_action(int signal_number, sighandler_t action)
    {
        if (signal(signal_number, action) == SIG_ERR) {
            _exit(126);
        }
    }

    // The program is started by a process of the session that ends at once;
    // it goes on only once it is the test's child, its group orphaned.
    [[noreturn]] void start_orphan(const SessionOptions& options, const std::string& answers_path) const
    {
        const pid_t starter = fork();
        if (starter == 0) {
            const pid_t parent = getpid();
            const pid_t program = fork();
            if (program == 0) {
                if (!eventually([&] { return getppid() != parent; })) {
                    _exit(126);
                }
                start_program(options, answers_path);
            }
            tell({ShellReport::STARTED, program});
            _exit(0);
        }
        waitpid(starter, nullptr, 0);
        serve(-1);
    }

    [[noreturn]] void start_program(const SessionOptions& options, const std::string& answers_path) const
    {
        setpgid(0, 0);
        if (!options.in_background && tcsetpgrp(terminal, getpid()) != 0) {
            _exit(126);
        }
        for (const int signal_number : {SIGHUP, SIGTTOU}) {
            set_action(signal_number, SIG_DFL);
        }
        for (const int signal_number : options.ignored_signals) {
            set_action(signal_number, SIG_IGN);
        }
        const rlimit no_core{0, 0}; // the fatal signal tests dump no cores
        setrlimit(RLIMIT_CORE, &no_core);
        for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
            dup2(terminal, fd);
        }
        if (!answers_path.empty()) {
            const int file = open(answers_path.c_str(), O_RDONLY);
            if (file < 0 || dup2(file, STDIN_FILENO) < 0) {
                _exit(126);
            }
        }
        if (options.standard_input_closed) {
            close(STDIN_FILENO);
        }
        closefrom(STDERR_FILENO + 1);
        execl(SURVEY_PROGRAM, SURVEY_PROGRAM, static_cast<char*>(nullptr));
        _exit(127);
    }

    void tell(const ShellReport& report) const
    {
        if (send(channel, &report, sizeof report, 0) != static_cast<ssize_t>(sizeof report)) {
            _exit(126);
        }
    }

    // Until the test hangs up its end of the channel.
    [[noreturn]] void serve(pid_t program) const
    {
        bool program_ended = false;
        for (;;) {
            pollfd request{channel, POLLIN, 0};
            if (poll(&request, 1, 5) > 0) {
                char command = 0;
                if (read(channel, &command, 1) != 1) {
                    _exit(0);
                }
                const int done = tcsetpgrp(terminal, command == 'F' ? program : getpgrp());
                tell({ShellReport::DONE, done});
            }
            int status = 0;
            if (!program_ended && program > 0 &&
                waitpid(program, &status, WNOHANG | WUNTRACED | WCONTINUED) == program) {
                program_ended = WIFEXITED(status) || WIFSIGNALED(status);
                tell({ShellReport::STATE, status});
            }
        }
    }

    int terminal;
    int channel;
};

// The program started by the job-control shell on a pseudo-terminal. The
// test keeps the terminal's own end open too, to look at its settings and at
// what is left in its input queue.
class TerminalSession {
public:
    explicit TerminalSession(const SessionOptions& options = {})
        : answers(options.answers_from_file.value_or("")), orphaned(options.orphaned)
    {
        int channels[2];
        if (openpty(&master, &terminal, nullptr, nullptr, nullptr) != 0 ||
            socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, channels) != 0) {
            ADD_FAILURE() << "no pseudo-terminal or channel";
            return;
        }
        settings_before = settings();
        if (orphaned && prctl(PR_SET_CHILD_SUBREAPER, 1) != 0) {
            ADD_FAILURE() << "cannot take in orphans";
        }
        if (options.in_background) {
            set_settings(line_editor_settings(settings_before));
        }
        shell = fork();
        if (shell == 0) {
            close(master);
            close(channels[0]);
            Shell({.terminal = terminal, .channel = channels[1]}).run(options, options.answers_from_file ? answers.path : "");
        }
        close(channels[1]);
        channel = channels[0];
        const auto started = next_report(ShellReport::STARTED);
        program = started ? started->value : -1;
        EXPECT_GT(program, 0) << "the shell did not start the program";
    }

    ~TerminalSession()
    {
        if (program > 0 && !exit_status && !orphan_reaped) {
            kill(program, SIGKILL);
            if (orphaned) {
                (void)support::wait_for_child(program);
            }
        }
        if (orphaned) {
            (void)prctl(PR_SET_CHILD_SUBREAPER, 0);
        }
        close_if_open(channel); // the shell's word to go
        if (shell > 0 && !support::wait_for_child(shell)) {
            ADD_FAILURE() << "the shell did not end";
        }
        close_if_open(master);
        close_if_open(terminal);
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
        EXPECT_EQ(tcgetattr(terminal, &current), 0);
        return current;
    }

    void set_settings(const termios& wanted) const { EXPECT_EQ(tcsetattr(terminal, TCSANOW, &wanted), 0); }

    [[nodiscard]] const termios& original_settings() const { return settings_before; }

    // True once the program has the terminal in key-at-a-time mode: no line
    // buffering and no echo.
    [[nodiscard]] bool wait_for_key_mode() const
    {
        return eventually([&] { return (settings().c_lflag & (ICANON | ECHO)) == 0; });
    }

    bool running()
    {
        while (!exit_status && next_report(ShellReport::STATE, 0ms)) {
        }
        return !exit_status;
    }

    // The wait status of the ended program, or nothing when it did not end in time.
    std::optional<int> wait_for_exit()
    {
        if (orphaned && !orphan_reaped) {
            exit_status = support::wait_for_child(program);
            orphan_reaped = true; // or killed and reaped
        }
        while (!exit_status && next_report(ShellReport::STATE)) {
        }
        return exit_status;
    }

    // The signal that stopped the program, or nothing when it did not stop in time.
    std::optional<int> wait_for_stop()
    {
        for (;;) {
            const auto report = next_report(ShellReport::STATE);
            if (!report || exit_status) {
                return std::nullopt;
            }
            if (WIFSTOPPED(report->value)) {
                return WSTOPSIG(report->value);
            }
        }
    }

    // What a shell does on `fg`: its own settings back, the terminal to the
    // job, and the job continued.
    void bring_to_foreground()
    {
        set_settings(settings_before);
        ASSERT_TRUE(tell_shell('F'));
        ASSERT_EQ(kill(program, SIGCONT), 0);
    }

    // What a shell does when its job stops: the terminal back to the shell.
    void take_back_terminal() { ASSERT_TRUE(tell_shell('B')); }

    // The bytes typed but not read by the program, once it has ended.
    [[nodiscard]] std::string unread_input() const
    {
        termios drain = settings();
        drain.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
        drain.c_cc[VMIN] = 0;
        drain.c_cc[VTIME] = 0;
        set_settings(drain);
        std::string unread;
        std::array<char, 64> buffer{};
        for (ssize_t got = 0; (got = read(terminal, buffer.data(), buffer.size())) > 0;) {
            unread.append(buffer.data(), static_cast<std::size_t>(got));
        }
        return unread;
    }

    void hang_up() { close_if_open(master); }

    [[nodiscard]] pid_t pid() const { return program; }

private:
    bool tell_shell(char command)
    {
        const auto done = write(channel, &command, 1) == 1 ? next_report(ShellReport::DONE) : std::nullopt;
        return done && done->value == 0;
    }

    // The next report of the given kind, or nothing after `patience`; the
    // program's end is noted on the way.
    std::optional<ShellReport> next_report(ShellReport::Kind kind, std::chrono::milliseconds patience = 10s)
    {
        for (;;) {
            pollfd request{channel, POLLIN, 0};
            ShellReport report{};
            if (channel < 0 || poll(&request, 1, static_cast<int>(patience.count())) <= 0 ||
                read(channel, &report, sizeof report) != static_cast<ssize_t>(sizeof report)) {
                return std::nullopt;
            }
            if (report.kind == ShellReport::STATE && (WIFEXITED(report.value) || WIFSIGNALED(report.value))) {
                exit_status = report.value;
            }
            if (report.kind == kind) {
                return report;
            }
        }
    }

    bool read_shown(std::chrono::milliseconds timeout)
    {
        pollfd request{master, POLLIN, 0};
        if (master < 0 || poll(&request, 1, static_cast<int>(timeout.count())) <= 0) {
            return false;
        }
        std::array<char, 4096> buffer{};
        const ssize_t got = read(master, buffer.data(), buffer.size());
        if (got <= 0) {
            return false;
        }
        shown.append(buffer.data(), static_cast<std::size_t>(got));
        return true;
    }

    static void close_if_open(int& fd)
    {
        if (fd >= 0) {
            close(fd);
            fd = -1;
        }
    }

    support::TemporaryFile answers;
    bool orphaned;
    bool orphan_reaped = false;
    int master = -1;
    int terminal = -1;
    int channel = -1;
    pid_t shell = -1;
    pid_t program = -1;
    termios settings_before{};
    std::optional<int> exit_status;
    std::string shown;
    std::size_t cursor = 0;
};

// The whole settings: a change of any flag or control character counts.
void expect_same_settings(const termios& after, const termios& before)
{
    EXPECT_EQ(after.c_iflag, before.c_iflag);
    EXPECT_EQ(after.c_oflag, before.c_oflag);
    EXPECT_EQ(after.c_cflag, before.c_cflag);
    EXPECT_EQ(after.c_lflag, before.c_lflag);
    EXPECT_EQ(std::vector<cc_t>(std::begin(after.c_cc), std::end(after.c_cc)),
              std::vector<cc_t>(std::begin(before.c_cc), std::end(before.c_cc)));
}

void expect_exit(const std::optional<int>& status, int expected_code = 0)
{
    ASSERT_TRUE(status.has_value()) << "the program did not end";
    ASSERT_TRUE(WIFEXITED(*status)) << "wait status " << *status;
    EXPECT_EQ(WEXITSTATUS(*status), expected_code);
}

// Waits for the report and the key wait after it.
void reach_the_key_wait(TerminalSession& session)
{
    session.read_until(CLOSING_RULE);
    ASSERT_TRUE(session.wait_for_key_mode());
    ASSERT_TRUE(session.running());
}

// The key wait goes on: nothing that came before the key ends it.
void expect_still_waiting(TerminalSession& session)
{
    std::this_thread::sleep_for(300ms);
    EXPECT_TRUE(session.running()) << "the report must stay until a key is pressed";
}

// One key ends the wait, and the terminal is left as it was found.
void press_a_key_and_expect_the_end(TerminalSession& session, int expected_code = 0)
{
    session.type("k");
    ASSERT_NO_FATAL_FAILURE(expect_exit(session.wait_for_exit(), expected_code));
    expect_same_settings(session.settings(), session.original_settings());
    EXPECT_EQ(session.unread_input(), "");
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
        ASSERT_NO_FATAL_FAILURE(session.type(answer));
    }
    EXPECT_EQ(session.read_until(CLOSING_RULE), GetParam().transcript);

    ASSERT_TRUE(session.wait_for_key_mode());
    EXPECT_EQ(session.settings().c_lflag & ISIG, 0U) << "Ctrl-C must be a key like any other";
    expect_still_waiting(session);

    press_a_key_and_expect_the_end(session);
    EXPECT_EQ(session.all_shown(), GetParam().transcript) << "the key must not be echoed";
}

// The answer's own Enter ends the prompt line, so two empty lines stand above
// the heading; after answers typed ahead on one line, only one does.
INSTANTIATE_TEST_SUITE_P(
    Terminal, AtTheConsole,
    testing::Values(Conversation{"OneAnswerPerLine",
                                 {{GROUP_SIZE_PROMPT, "1\n"},
                                  {HEIGHT_PROMPT, "170\n"},
                                  {AGE_PROMPT, "30\n"},
                                  {GROUP_SIZE_PROMPT, "0\n"}},
                                 on_terminal(GROUP_SIZE_PROMPT + "1\n" + HEIGHT_PROMPT + "170\n" + AGE_PROMPT +
                                             "30\n" + GROUP_SIZE_PROMPT + "0\n") +
                                     REPORT_OF_ONE_GROUP},
                    Conversation{"AllAnswersOnOneLine",
                                 {{GROUP_SIZE_PROMPT, "1 170 30 0\n"}},
                                 on_terminal(GROUP_SIZE_PROMPT + "1 170 30 0\n" + HEIGHT_PROMPT + AGE_PROMPT +
                                             GROUP_SIZE_PROMPT) +
                                     REPORT_OF_ONE_GROUP}),
    [](const auto& test) { return test.param.name; });

struct TypedAhead {
    const char* name;
    std::string typed; // at the first prompt, all at once
};

void PrintTo(const TypedAhead& typed_ahead, std::ostream* out)
{
    *out << typed_ahead.name;
}

std::string lines(const std::string& line, int count)
{
    std::string all;
    for (int i = 0; i < count; ++i) {
        all += line;
    }
    return all;
}

class TypedAheadOfTheWait : public testing::TestWithParam<TypedAhead> {};

// What the data entry did not need is no key press, and must not reach the
// shell either.
TEST_P(TypedAheadOfTheWait, IsDiscarded)
{
    TerminalSession session;
    session.read_until(GROUP_SIZE_PROMPT);
    ASSERT_NO_FATAL_FAILURE(session.type(GetParam().typed));
    ASSERT_NO_FATAL_FAILURE(reach_the_key_wait(session));
    expect_still_waiting(session);
    press_a_key_and_expect_the_end(session);
}

INSTANTIATE_TEST_SUITE_P(Terminal, TypedAheadOfTheWait,
                         testing::Values(TypedAhead{"AKeyAfterTheLastAnswer", "1 170 30\n0\n5\n"},
                                         TypedAhead{"APasteWithACommandAfterTheEnd", "0\necho hello\n"},
                                         TypedAhead{"APasteLongerThanTheTable", lines("1 170 30\n", 101)},
                                         TypedAhead{"AnUnfinishedLine", "0\nabc"}),
                         [](const auto& test) { return test.param.name; });

struct KeyPress {
    const char* name;
    std::string bytes;
    // The time between two bytes: a few milliseconds for one key sent over a
    // slow link, none for a paste.
    std::chrono::milliseconds gap;
};

void PrintTo(const KeyPress& key, std::ostream* out)
{
    *out << key.name;
}

class KeyWait : public testing::TestWithParam<KeyPress> {};

// Answers from a file: the dialogue runs through at once, and the key is
// still read from the terminal. The whole key is consumed, and whatever came
// with it: nothing is left for the shell.
TEST_P(KeyWait, ConsumesTheKeyAndWhatComesWithIt)
{
    TerminalSession session({.answers_from_file = "1 170 30 0\n"});
    ASSERT_NO_FATAL_FAILURE(reach_the_key_wait(session));

    for (const char byte : GetParam().bytes) {
        ASSERT_NO_FATAL_FAILURE(session.type(std::string_view(&byte, 1)));
        std::this_thread::sleep_for(GetParam().gap);
    }
    ASSERT_NO_FATAL_FAILURE(expect_exit(session.wait_for_exit()));
    expect_same_settings(session.settings(), session.original_settings());
    EXPECT_EQ(session.unread_input(), "");
}

constexpr auto SPLIT = 15ms;
constexpr auto TOGETHER = 0ms;

INSTANTIATE_TEST_SUITE_P(
    Terminal, KeyWait,
    testing::Values(KeyPress{"Letter", "x", SPLIT}, KeyPress{"Enter", "\r", SPLIT}, KeyPress{"CtrlC", "\x03", SPLIT},
                    KeyPress{"CtrlZ", "\x1a", SPLIT}, KeyPress{"CtrlS", "\x13", SPLIT},
                    KeyPress{"CtrlBackslash", "\x1c", SPLIT}, KeyPress{"Escape", "\x1b", SPLIT},
                    KeyPress{"DoubledEscape", "\x1b\x1b", SPLIT}, KeyPress{"ArrowUp", "\x1b[A", SPLIT},
                    KeyPress{"F1", "\x1bOP", SPLIT}, KeyPress{"F5", "\x1b[15~", SPLIT},
                    KeyPress{"ShiftF5", "\x1b[15;2~", SPLIT}, KeyPress{"AltX", "\x1bx", SPLIT},
                    KeyPress{"MouseReport", "\x1b[<0;12;5M\x1b[<0;12;5m", SPLIT},
                    KeyPress{"AccentedLetter", "\xc3\xa8", SPLIT}, KeyPress{"EuroSign", "\xe2\x82\xac", SPLIT},
                    KeyPress{"Emoji", "\xf0\x9f\x98\x80", SPLIT},
                    KeyPress{"JoinedEmoji", "\xf0\x9f\x91\xa9\xe2\x80\x8d\xf0\x9f\x92\xbb", SPLIT},
                    KeyPress{"LetterWithCombiningAccent", "e\xcc\x81", SPLIT},
                    KeyPress{"InvalidLeadByte", "\xc1\x81", SPLIT},
                    KeyPress{"TwoLettersTypedTogether", "xy", TOGETHER},
                    KeyPress{"Paste", "echo hello\nls\n", TOGETHER},
                    KeyPress{"BracketedPaste", "\x1b[200~echo hello\nls\n\x1b[201~", TOGETHER}),
    [](const auto& test) { return test.param.name; });

class FatalSignal : public testing::TestWithParam<int> {};

TEST_P(FatalSignal, DuringTheWaitRestoresTheTerminalBeforeEnding)
{
    TerminalSession session({.answers_from_file = "0\n"});
    ASSERT_NO_FATAL_FAILURE(reach_the_key_wait(session));

    ASSERT_EQ(kill(session.pid(), GetParam()), 0);
    const auto status = session.wait_for_exit();
    ASSERT_TRUE(status.has_value());
    ASSERT_TRUE(WIFSIGNALED(*status)) << "wait status " << *status;
    EXPECT_EQ(WTERMSIG(*status), GetParam());
    expect_same_settings(session.settings(), session.original_settings());
}

INSTANTIATE_TEST_SUITE_P(Terminal, FatalSignal,
                         testing::Values(SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGALRM, SIGUSR1, SIGUSR2, SIGPIPE,
                                         SIGVTALRM, SIGPROF, SIGXCPU, SIGXFSZ, SIGABRT, SIGSEGV, SIGBUS, SIGFPE,
                                         SIGILL, SIGSYS, SIGTRAP),
                         [](const auto& test) { return std::string(sigabbrev_np(test.param)); });

TEST(Terminal, ASignalFoundIgnoredStaysIgnored)
{
    TerminalSession session({.answers_from_file = "0\n", .ignored_signals = {SIGINT, SIGQUIT}});
    ASSERT_NO_FATAL_FAILURE(reach_the_key_wait(session));

    ASSERT_EQ(kill(session.pid(), SIGINT), 0);
    ASSERT_EQ(kill(session.pid(), SIGQUIT), 0);
    expect_still_waiting(session);
    press_a_key_and_expect_the_end(session);
}

struct StopAndContinue {
    const char* name;
    int stop_signal;
    bool continued_in_background;
};

void PrintTo(const StopAndContinue& stop, std::ostream* out)
{
    *out << stop.name;
}

class JobControl : public testing::TestWithParam<StopAndContinue> {};

// Stopped from outside during the wait, as by `kill -TSTP` or `kill -STOP`,
// then continued, in the background first (`bg`) or straight in the
// foreground (`fg`).
TEST_P(JobControl, AStoppedWaitGoesOnOnlyInTheForeground)
{
    TerminalSession session({.answers_from_file = "0\n"});
    ASSERT_NO_FATAL_FAILURE(reach_the_key_wait(session));

    ASSERT_EQ(kill(session.pid(), GetParam().stop_signal), 0);
    EXPECT_EQ(session.wait_for_stop(), GetParam().stop_signal);
    if (GetParam().stop_signal == SIGTSTP) {
        expect_same_settings(session.settings(), session.original_settings());
    }
    ASSERT_NO_FATAL_FAILURE(session.take_back_terminal());
    session.set_settings(session.original_settings());

    if (GetParam().continued_in_background) {
        ASSERT_EQ(kill(session.pid(), SIGCONT), 0);
        EXPECT_EQ(session.wait_for_stop(), SIGTTOU) << "in the background it must wait to be brought forward";
        expect_same_settings(session.settings(), session.original_settings());
    }
    ASSERT_NO_FATAL_FAILURE(session.bring_to_foreground());
    ASSERT_TRUE(session.wait_for_key_mode()) << "brought forward, it waits for its key again";
    press_a_key_and_expect_the_end(session);
}

INSTANTIATE_TEST_SUITE_P(Terminal, JobControl,
                         testing::Values(StopAndContinue{"StopAskedThenForeground", SIGTSTP, false},
                                         StopAndContinue{"StopAskedThenBackground", SIGTSTP, true},
                                         StopAndContinue{"StoppedThenForeground", SIGSTOP, false},
                                         StopAndContinue{"StoppedThenBackground", SIGSTOP, true}),
                         [](const auto& test) { return test.param.name; });

// `survey < answers &`: the report is written, then the program stops before
// it touches the terminal; brought forward, it waits, and at the end puts back
// the settings of the foreground, not the shell's line-editor settings.
TEST(Terminal, StartedInTheBackgroundItWaitsToBeBroughtForward)
{
    TerminalSession session({.answers_from_file = "1 170 30 0\n", .in_background = true});
    session.read_until(CLOSING_RULE);
    const termios line_editor = session.settings();
    EXPECT_EQ(session.wait_for_stop(), SIGTTOU);
    expect_same_settings(session.settings(), line_editor);

    ASSERT_NO_FATAL_FAILURE(session.bring_to_foreground());
    ASSERT_TRUE(session.wait_for_key_mode());
    expect_still_waiting(session);
    press_a_key_and_expect_the_end(session);
}

// Where a background job cannot be stopped, it must not touch the terminal
// of the foreground: it ends at once, as without a terminal.
TEST(Terminal, InTheBackgroundWithTerminalStopsIgnoredItEndsAtOnce)
{
    TerminalSession session(
        {.answers_from_file = "1 170 30 0\n", .in_background = true, .ignored_signals = {SIGTTOU, SIGTTIN}});
    const termios line_editor = session.settings();
    session.read_until(CLOSING_RULE);
    ASSERT_NO_FATAL_FAILURE(expect_exit(session.wait_for_exit()));
    expect_same_settings(session.settings(), line_editor);
}

// `(survey < answers &)`: a background job that nothing can stop or bring
// forward any more ends at once, leaving the terminal alone.
TEST(Terminal, InAnOrphanedBackgroundJobItEndsAtOnce)
{
    TerminalSession session({.answers_from_file = "1 170 30 0\n", .in_background = true, .orphaned = true});
    const termios line_editor = session.settings();
    session.read_until(CLOSING_RULE);
    ASSERT_NO_FATAL_FAILURE(expect_exit(session.wait_for_exit()));
    expect_same_settings(session.settings(), line_editor);
}

// `survey <&-`: the terminal opened for the wait may be descriptor 0. The
// input that could not be read makes the run fail.
TEST(Terminal, WithStandardInputClosedTheWaitStillHoldsAndRestores)
{
    TerminalSession session({.standard_input_closed = true});
    ASSERT_NO_FATAL_FAILURE(reach_the_key_wait(session));
    expect_still_waiting(session);
    press_a_key_and_expect_the_end(session, 1);
}

TEST(Terminal, HangUpEndsTheWait)
{
    // With hang-ups ignored, as under nohup, the program must still notice
    // that its terminal is gone rather than wait forever.
    TerminalSession session({.answers_from_file = "0\n", .ignored_signals = {SIGHUP}});
    ASSERT_NO_FATAL_FAILURE(reach_the_key_wait(session));

    session.hang_up();
    expect_exit(session.wait_for_exit());
}

} // namespace
