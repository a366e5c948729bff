#pragma once

// The built program on a pseudo-terminal under a small job-control shell of
// the test's own, as an operator meets it: the shell starts it, gives it the
// foreground or takes it back on the test's word, and reports every change
// of its state; the test types at the terminal and looks at what it shows,
// at its settings and at what is left unread.

#include "same_text.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
// openpty() is in <pty.h> on Linux, <util.h> on macOS, <libutil.h> on
// FreeBSD; taking in orphans and the raw signal actions are Linux's.
#if __has_include(<pty.h>)
#include <pty.h>
#elif __has_include(<util.h>)
#include <util.h>
#else
#include <libutil.h>
#endif
#ifdef __linux__
#include <sched.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#endif
#include <termios.h>
#include <unistd.h>

namespace terminal {

using namespace std::chrono_literals;
using support::eventually;

// The kernel's first real-time signal; the C library keeps those below
// SIGRTMIN for itself.
constexpr int FIRST_REAL_TIME_SIGNAL = 32;

// The program's SIGRTMIN: the tests', unless the program is built with
// another C library (musl keeps 32 to 34, glibc 32 and 33). Elsewhere than
// on Linux the C library keeps none of these for itself.
#ifdef __linux__
inline const int PROGRAMS_SIGRTMIN = support::PROGRAM_ON_MUSL ? 35 : SIGRTMIN;
#else
inline const int PROGRAMS_SIGRTMIN = FIRST_REAL_TIME_SIGNAL;
#endif

// The test's process takes in the orphans of its sessions, as their shell's
// parent, or gives that up; false where the system has no way to.
inline bool take_in_orphans(bool taken)
{
#ifdef PR_SET_CHILD_SUBREAPER
    return prctl(PR_SET_CHILD_SUBREAPER, taken ? 1 : 0) == 0;
#else
    (void)taken;
    return false;
#endif
}

// Whether the test's process can take in the orphans of its sessions (it
// gives that up to find out, as it is between sessions).
inline bool can_take_in_orphans()
{
    return take_in_orphans(false);
}

// The settings a shell's line editor keeps while it reads a command line.
inline termios line_editor_settings(termios settings)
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
    // Signals the program is started with blocked.
    std::vector<int> blocked_signals{};
    // In a process group of its own, as a job-control shell starts it; or
    // in the shell's, as `make run` or a script does.
    bool own_process_group = true;
    // Started in the foreground by a script without job control, as by
    // `sh -c 'survey < answers & sleep 1'`: the program stays in the script's
    // process group, and the script ends once the program waits for its
    // key, or has ended; the shell then takes the terminal back, as it does
    // when a job ends, and the test is the one to reap the program.
    bool started_by_a_script = false;
    // The shell has another job, which only waits, in a process group of
    // its own whose id is higher than the program's.
    bool with_another_job = false;
    // The terminal's `stty min` as found.
    std::optional<cc_t> minimum_bytes{};
    // The terminal found with `stty -ixon`, as many keep it.
    bool without_flow_control = false;
    // The terminal found with `stty -icanon min 0 time 1`: a read with
    // nothing typed returns nothing after a tenth of a second.
    bool reads_time_out = false;
    // No /dev/tty to open, as in a minimal container: the program runs in a
    // mount namespace of its own with an empty /dev.
    bool without_terminal_device = false;
    // Descriptors left open for the program by whoever started it.
    int descriptors_inherited = 0;
    std::vector<std::string> arguments{};
};

// The terminal waits for single keys: no line buffering and no echo.
inline bool in_key_mode(int terminal)
{
    termios current{};
    return tcgetattr(terminal, &current) == 0 && (current.c_lflag & (ICANON | ECHO)) == 0;
}

// What the job-control shell tells the test: the program's process id, a
// command carried out, or a change of the program's state from waitpid().
struct ShellReport {
    enum Kind : char { STARTED, DONE, STATE } kind;
    int value;
};

// An empty /dev in a mount namespace of the calling process's own; false
// where the system does not let it have one.
inline bool hide_terminal_device()
{
#ifdef __linux__
    return unshare(CLONE_NEWNS) == 0 && mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
           mount("none", "/dev", "tmpfs", 0, "size=4k") == 0;
#else
    return false;
#endif
}

// Whether hide_terminal_device() works here, tried in a child.
inline bool can_hide_terminal_device()
{
    const pid_t child = fork();
    if (child == 0) {
        _exit(hide_terminal_device() && access("/dev/tty", F_OK) != 0 ? 0 : 1);
    }
    const auto status = support::wait_for_child(child);
    return status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0;
}

// The job-control shell of the session: session leader with the
// pseudo-terminal as its controlling terminal, it starts the program in a
// process group of its own, gives it the foreground, takes it back, or gives
// it to another job of its own, whose process group id is higher than the
// program's, on the test's word ('F', 'B', 'O'), and reports every change of
// the program's state.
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
        if (options.started_by_a_script) {
            start_by_script(options, answers_path);
        }
        if (options.with_another_job) {
            const auto [program, other_job] = start_program_below_another_job(options, answers_path);
            tell({ShellReport::STARTED, program});
            serve(program, other_job);
        }
        const pid_t program = fork();
        if (program == 0) {
            start_program(options, answers_path, options.own_process_group);
        }
        if (options.own_process_group) {
            setpgid(program, program);
        }
        tell({ShellReport::STARTED, program});
        serve(program);
    }

private:
    static void set_action(int signal_number, void (*action)(int))
    {
        if (signal(signal_number, action) == SIG_ERR) {
            _exit(126);
        }
    }

    // Some start their children with the C library's own signals ignored
    // (make does), and the C library refuses to change their action: the
    // system call does. An action all zero is the default one.
    static void set_default_action_of_c_library_signal(int signal_number)
    {
#ifdef SYS_rt_sigaction
        struct {
            void* handler;
            unsigned long flags;
            void* restorer;
            std::uint64_t mask;
        } default_action{};
        if (syscall(SYS_rt_sigaction, signal_number, &default_action, nullptr, sizeof default_action.mask) != 0) {
            _exit(126);
        }
#else
        (void)signal_number; // no such signals
#endif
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
                start_program(options, answers_path, true);
            }
            tell({ShellReport::STARTED, program});
            _exit(0);
        }
        waitpid(starter, nullptr, 0);
        serve(-1);
    }

    [[noreturn]] void start_by_script(const SessionOptions& options, const std::string& answers_path) const
    {
        const pid_t script = fork();
        if (script == 0) {
            setpgid(0, 0);
            if (tcsetpgrp(terminal, getpid()) != 0) {
                _exit(126);
            }
            const pid_t program = fork();
            if (program == 0) {
                start_program(options, answers_path, false);
            }
            tell({ShellReport::STARTED, program});
            // The program's end is seen, not reaped: its status is the test's.
            const auto ended = [&] {
                siginfo_t end{};
                return waitid(P_PID, static_cast<id_t>(program), &end, WEXITED | WNOHANG | WNOWAIT) == 0 &&
                       end.si_pid == program;
            };
            _exit(eventually([&] { return in_key_mode(terminal) || ended(); }) ? 0 : 126);
        }
        waitpid(script, nullptr, 0);
        tcsetpgrp(terminal, getpgrp());
        serve(-1);
    }

    [[noreturn]] void start_program(const SessionOptions& options, const std::string& answers_path,
                                    bool own_process_group) const
    {
        if (own_process_group) {
            setpgid(0, 0);
            if (!options.in_background && tcsetpgrp(terminal, getpid()) != 0) {
                _exit(126);
            }
        }
        for (const int signal_number : {SIGHUP, SIGTTOU}) {
            set_action(signal_number, SIG_DFL);
        }
        for (int signal_number = FIRST_REAL_TIME_SIGNAL; signal_number < PROGRAMS_SIGRTMIN; ++signal_number) {
            set_default_action_of_c_library_signal(signal_number);
        }
        for (const int signal_number : options.ignored_signals) {
            set_action(signal_number, SIG_IGN);
        }
        sigset_t blocked;
        sigemptyset(&blocked);
        for (const int signal_number : options.blocked_signals) {
            sigaddset(&blocked, signal_number);
        }
        sigprocmask(SIG_BLOCK, &blocked, nullptr);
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
        // cppcheck-suppress knownConditionTrueFalse ; off Linux nothing can hide it
        if (options.without_terminal_device && !hide_terminal_device()) {
            _exit(126);
        }
        support::exec_program({.arguments = options.arguments, .descriptors_inherited = options.descriptors_inherited});
    }

    void tell(const ShellReport& report) const
    {
        if (send(channel, &report, sizeof report, 0) != static_cast<ssize_t>(sizeof report)) {
            _exit(126);
        }
    }

    // A job that only waits, in a process group of its own.
    static pid_t start_waiting_job()
    {
        const pid_t job = fork();
        if (job == 0) {
            setpgid(0, 0);
            for (;;) {
                pause();
            }
        }
        if (job < 0) {
            _exit(126);
        }
        setpgid(job, job);
        return job;
    }

    // The program in a process group of its own and, started just after it,
    // a job that only waits, whose process group id is higher. Process ids
    // wrap round at the system's limit (only 32768 on many machines), so the
    // program is held before it starts until the other job's id is known to
    // be the higher one; when the ids wrapped round between the two, both
    // end unstarted and are made again, now both past the wrap.
    std::pair<pid_t, pid_t> start_program_below_another_job(const SessionOptions& options,
                                                            const std::string& answers_path) const
    {
        for (int tries = 0; tries < 3; ++tries) {
            int gate[2];
            if (pipe(gate) != 0) {
                _exit(126);
            }
            const pid_t program = fork();
            if (program == 0) {
                close(gate[1]);
                char go = 0;
                const bool let_go = read(gate[0], &go, 1) == 1;
                close(gate[0]);
                if (!let_go) {
                    _exit(126);
                }
                start_program(options, answers_path, true);
            }
            close(gate[0]);
            setpgid(program, program);
            const pid_t other_job = start_waiting_job();
            if (other_job > program) {
                const char go = 1;
                const bool let_go = write(gate[1], &go, 1) == 1;
                close(gate[1]);
                if (!let_go) {
                    _exit(126);
                }
                return {program, other_job};
            }
            kill(other_job, SIGKILL); // it holds the gate open too
            waitpid(other_job, nullptr, 0);
            close(gate[1]);
            waitpid(program, nullptr, 0);
        }
        _exit(126);
    }

    // Until the test hangs up its end of the channel.
    [[noreturn]] void serve(pid_t program, pid_t other_job = -1) const
    {
        bool program_ended = false;
        for (;;) {
            pollfd request{channel, POLLIN, 0};
            if (poll(&request, 1, 5) > 0) {
                char command = 0;
                if (read(channel, &command, 1) != 1) {
                    if (other_job > 0) {
                        kill(other_job, SIGKILL);
                        waitpid(other_job, nullptr, 0);
                    }
                    _exit(0);
                }
                const pid_t foreground = command == 'F' ? program : command == 'O' ? other_job : getpgrp();
                const int done = tcsetpgrp(terminal, foreground);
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

// The test's channel to its shell, a connected pair of sockets that the
// program the shell starts does not inherit. Where sockets cannot be made
// closed on exec (macOS), they are marked so just after: none of the test's
// threads starts a program meanwhile.
inline bool open_channels(int (&channels)[2])
{
#ifdef SOCK_CLOEXEC
    return socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, channels) == 0;
#else
    return socketpair(AF_UNIX, SOCK_SEQPACKET, 0, channels) == 0 && fcntl(channels[0], F_SETFD, FD_CLOEXEC) == 0 &&
           fcntl(channels[1], F_SETFD, FD_CLOEXEC) == 0;
#endif
}

// The program started by the job-control shell on a pseudo-terminal. The
// test keeps the terminal's own end open too, to look at its settings and at
// what is left in its input queue.
class TerminalSession {
public:
    explicit TerminalSession(const SessionOptions& options = {})
        : answers(options.answers_from_file.value_or("")), orphaned(options.orphaned || options.started_by_a_script)
    {
        int channels[2];
        if (openpty(&master, &terminal, nullptr, nullptr, nullptr) != 0 || !open_channels(channels)) {
            ADD_FAILURE() << "no pseudo-terminal or channel";
            return;
        }
        termios found = settings();
        if (options.minimum_bytes) {
            found.c_cc[VMIN] = *options.minimum_bytes;
        }
        if (options.without_flow_control) {
            found.c_iflag &= ~static_cast<tcflag_t>(IXON);
        }
        if (options.reads_time_out) {
            found.c_lflag &= ~static_cast<tcflag_t>(ICANON);
            found.c_cc[VMIN] = 0;
            found.c_cc[VTIME] = 1;
        }
        set_settings(found);
        settings_before = settings();
        // Typing never blocks the test: a full input queue fails a write.
        (void)fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
        if (orphaned && !take_in_orphans(true)) {
            ADD_FAILURE() << "cannot take in orphans";
        }
        if (options.in_background) {
            set_settings(line_editor_settings(settings_before));
        }
        shell = fork();
        if (shell == 0) {
            close(master);
            close(channels[0]);
            Shell({.terminal = terminal, .channel = channels[1]})
                .run(options, options.answers_from_file ? answers.path : "");
        }
        close(channels[1]);
        channel = channels[0];
        const auto started = next_report(ShellReport::STARTED);
        program = started ? started->value : -1;
        EXPECT_GT(program, 0) << "the shell did not start the program";
    }

    ~TerminalSession()
    {
        let_go();
        (void)typed_in_full();
        if (program > 0 && !exit_status && !orphan_reaped) {
            kill(program, SIGKILL);
            if (orphaned) {
                (void)support::wait_for_child(program);
            }
        }
        if (orphaned) {
            (void)take_in_orphans(false);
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

    // Types `text` while the test goes on, as a terminal pastes what its
    // input queue cannot hold at once: the rest as fast as the queue takes it.
    void type_while_running(std::string text)
    {
        typist = std::thread([this, all = std::move(text)] {
            std::size_t typed = 0;
            typist_done = eventually([&] {
                const ssize_t written = write(master, all.data() + typed, all.size() - typed);
                typed += written > 0 ? static_cast<std::size_t>(written) : 0;
                return typed == all.size();
            });
        });
    }

    // True once all that type_while_running() was given has been typed; it
    // gives up after the patience.
    bool typed_in_full()
    {
        if (typist.joinable()) {
            typist.join();
        }
        return typist_done;
    }

    // Holds `key` down: it is typed again every `period`, as a keyboard
    // repeats it, until let_go().
    void hold_key(std::string key, std::chrono::milliseconds period)
    {
        holding = true;
        holder = std::thread([this, key = std::move(key), period] {
            while (holding) {
                std::this_thread::sleep_for(period);
                // A repeat that finds the input queue full is lost, as on a real terminal.
                const ssize_t typed = write(master, key.data(), key.size());
                (void)typed;
            }
        });
    }

    void let_go()
    {
        holding = false;
        if (holder.joinable()) {
            holder.join();
        }
    }

    // Waits for `text` to be shown after what earlier calls waited for, and
    // returns everything shown up to its end; fails the test when `text`
    // does not appear (shows() tells when).
    std::string read_until(std::string_view text)
    {
        if (const auto result = shows(text); !result) {
            ADD_FAILURE() << result.message();
        }
        return shown.substr(0, cursor);
    }

    // Success once `text` has been shown after what earlier calls waited
    // for. Else a failure that says what was shown last, as soon as nothing
    // more has been shown for the silence: a program that stopped short
    // waits for what will not come. The patience bounds a program that goes
    // on showing something else.
    [[nodiscard]] testing::AssertionResult shows(std::string_view text)
    {
        auto last_shown = support::Clock::now();
        eventually([&] {
            if (read_shown(50ms)) {
                last_shown = support::Clock::now();
            }
            return shown.find(text, cursor) != std::string::npos ||
                   support::Clock::now() - last_shown > support::SILENCE;
        });
        const auto found = shown.find(text, cursor);
        if (found == std::string::npos) {
            const bool silent = support::Clock::now() - last_shown > support::SILENCE;
            return testing::AssertionFailure()
                   << "never shown: " << support::visible(text) << "\n"
                   << (silent ? "nothing more shown for " + std::to_string(support::SILENCE.count()) + " s; " : "")
                   << "shown last, of " << shown.size() << " bytes: " << support::around(shown, shown.size());
        }
        cursor = found + text.size();
        return testing::AssertionSuccess();
    }

    // What the terminal has shown from the start, including anything new.
    const std::string& all_shown()
    {
        while (read_shown(100ms)) {}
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

    // Success once the program has the terminal in key-at-a-time mode (no
    // line buffering and no echo) and waits for a key in its poll: it has
    // done all it does on taking the terminal, what was typed before
    // discarded among it, and a key typed from now on is one it waits for.
    // Else a failure that says which of the two flags the terminal still
    // had at the end, and whether the program was polling.
    [[nodiscard]] testing::AssertionResult wait_for_key_mode() const
    {
        if (eventually([&] { return in_key_mode(terminal) && waits_in_a_poll(); })) {
            return testing::AssertionSuccess();
        }
        const auto local_flags = settings().c_lflag;
        return testing::AssertionFailure()
               << "the terminal never took key mode with the program in its poll; still on:"
               << ((local_flags & ICANON) != 0 ? " ICANON" : "") << ((local_flags & ECHO) != 0 ? " ECHO" : "")
               << " (c_lflag 0" << std::oct << local_flags << std::dec << ")"
               << (waits_in_a_poll() ? "" : "; the program was not in its poll");
    }

    bool running()
    {
        while (!exit_status && next_report(ShellReport::STATE, 0ms)) {}
        return !exit_status;
    }

    // The wait status of the ended program, or nothing when it did not end in time.
    std::optional<int> wait_for_exit()
    {
        if (orphaned && !orphan_reaped) {
            // The test's child only once whoever started it has ended.
            int status = 0;
            if (eventually([&] { return waitpid(program, &status, WNOHANG) == program; })) {
                exit_status = status;
            }
            orphan_reaped = exit_status.has_value(); // else killed and reaped at the end
        }
        while (!exit_status && next_report(ShellReport::STATE)) {}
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

    // What a shell does on `fg`: its own settings back (or those given, as
    // set at the shell meanwhile), the terminal to the job, and the job
    // continued.
    void bring_to_foreground(const std::optional<termios>& shells_settings = std::nullopt)
    {
        set_settings(shells_settings.value_or(settings_before));
        ASSERT_TRUE(tell_shell('F'));
        ASSERT_EQ(kill(program, SIGCONT), 0);
    }

    // What a shell does when its job stops: the terminal back to the shell.
    void take_back_terminal() { ASSERT_TRUE(tell_shell('B')); }

    // What a shell does on `fg` of another job: the terminal to that job,
    // whose process group id is higher than the program's (a session
    // started with another job).
    void give_terminal_to_another_job() { ASSERT_TRUE(tell_shell('O')); }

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

    // The processor time the program has used so far, user and system, as
    // Linux's /proc shows it; nothing elsewhere, where no other process's
    // times can be read while it runs.
    [[nodiscard]] std::optional<std::chrono::duration<double>> processor_time() const
    {
#ifndef __linux__
        return std::nullopt;
#else
        std::ifstream stat("/proc/" + std::to_string(program) + "/stat");
        std::string line;
        std::getline(stat, line);
        // After the command name in parentheses: the state, then 10 fields
        // before the user and the system time, in clock ticks.
        const auto end_of_name = line.rfind(')');
        if (end_of_name == std::string::npos) {
            ADD_FAILURE() << "the program is gone";
            return std::chrono::duration<double>{};
        }
        std::istringstream fields(line.substr(end_of_name + 2));
        std::string skipped;
        for (int i = 0; i < 11; ++i) {
            fields >> skipped;
        }
        long user = 0;
        long system = 0;
        EXPECT_TRUE(fields >> user >> system) << "no processor times in: " << line;
        const auto ticks_per_second = static_cast<double>(sysconf(_SC_CLK_TCK));
        return std::chrono::duration<double>(static_cast<double>(user + system) / ticks_per_second);
#endif
    }

private:
    // The program sleeps in a poll: its state, and the system call it is in,
    // as Linux's /proc shows them. Elsewhere neither can be read, and this
    // holds at once: there the terminal's key mode alone tells that the
    // program has reached its key wait, so a key typed just after it may
    // come before the poll, while the program still takes the terminal.
    [[nodiscard]] bool waits_in_a_poll() const
    {
#ifndef __linux__
        return true;
#else
        const std::string process = "/proc/" + std::to_string(program);
        std::ifstream stat(process + "/stat");
        std::string line;
        std::getline(stat, line);
        const auto end_of_name = line.rfind(')');
        if (end_of_name == std::string::npos || line.compare(end_of_name, 3, ") S") != 0) {
            return false;
        }
        std::ifstream call(process + "/syscall");
        long number = -1;
        call >> number;
#ifdef SYS_poll
        if (number == SYS_poll) {
            return true;
        }
#endif
        return number == SYS_ppoll || number == SYS_pselect6;
#endif
    }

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
    bool orphaned; // or otherwise not the shell's child: the test reaps it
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
    std::thread typist;
    bool typist_done = true; // read once the typist has been joined
    std::thread holder;
    std::atomic<bool> holding = false;
};

inline void expect_same_settings(const termios& after, const termios& before)
{
    EXPECT_EQ(after.c_iflag, before.c_iflag);
    EXPECT_EQ(after.c_oflag, before.c_oflag);
    EXPECT_EQ(after.c_cflag, before.c_cflag);
    EXPECT_EQ(after.c_lflag, before.c_lflag);
    EXPECT_EQ(std::vector<cc_t>(std::begin(after.c_cc), std::end(after.c_cc)),
              std::vector<cc_t>(std::begin(before.c_cc), std::end(before.c_cc)));
}

} // namespace terminal
