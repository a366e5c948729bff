#pragma once

// Helpers shared by the tests that start the built program: temporary files,
// waiting with a deadline, starting the program, and waiting for a child
// process with a deadline.

#include "eventually.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <fcntl.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace support {

// Whether the program under test is built with musl rather than with the
// tests' own C library (SURVEY_PROGRAM_C_LIBRARY in tests/CMakeLists.txt).
#ifdef SURVEY_PROGRAM_ON_MUSL
constexpr bool PROGRAM_ON_MUSL = true;
#else
constexpr bool PROGRAM_ON_MUSL = false;
#endif

// Whether the program under test runs under an emulator (qemu-user), which
// keeps some of the host's real-time signals for itself
// (SURVEY_PROGRAM_EMULATOR in tests/CMakeLists.txt).
#ifdef SURVEY_PROGRAM_EMULATED
constexpr bool PROGRAM_EMULATED = true;
#else
constexpr bool PROGRAM_EMULATED = false;
#endif

// The host's signals that qemu-user keeps for itself: sent to it, one ends
// the emulator (32, 34 to 36) or is lost (33), and never reaches the
// program.
inline bool emulator_keeps(int signal_number)
{
    constexpr int first_kept = 32;
    constexpr int last_kept = 36;
    return PROGRAM_EMULATED && signal_number >= first_kept && signal_number <= last_kept;
}

// `text`, `times` times over.
inline std::string repeated(const std::string& text, int times)
{
    std::string all;
    for (int i = 0; i < times; ++i) {
        all += text;
    }
    return all;
}

// A file of the test's own, holding `contents`, that goes when the test ends.
class TemporaryFile {
public:
    explicit TemporaryFile(std::string_view contents = {})
    {
        char name[] = "/tmp/survey-test-XXXXXX";
        const int fd = mkstemp(name);
        EXPECT_GE(fd, 0) << "mkstemp failed";
        if (fd >= 0) {
            EXPECT_EQ(write(fd, contents.data(), contents.size()), static_cast<ssize_t>(contents.size()));
            close(fd);
        }
        path = name;
    }
    ~TemporaryFile() { (void)std::remove(path.c_str()); }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    [[nodiscard]] std::string contents() const
    {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    std::string path;
};

// The wait status of `child` once it has ended, or nothing when it has not
// ended within `patience`: it is then killed and reaped, so that no test
// leaves a process behind. Nothing too for a child that is not this
// process's (any more) to wait for.
inline std::optional<int> wait_for_child(pid_t child, Clock::duration patience = PATIENCE, rusage* usage = nullptr)
{
    int status = 0;
    rusage ignored{};
    rusage* const measured = usage != nullptr ? usage : &ignored;
    pid_t reaped = 0;
    const bool ended = eventually([&] { return (reaped = wait4(child, &status, WNOHANG, measured)) != 0; }, patience);
    if (ended) {
        return reaped == child ? std::optional<int>(status) : std::nullopt;
    }
    kill(child, SIGKILL);
    wait4(child, &status, 0, measured);
    return std::nullopt;
}

// How the program is started with no terminal: where its standard streams
// come from and go to, its arguments, environment and file-size limit.
struct Launch {
    int input = -1; // -1: standard input closed
    int output = -1; // -1: a file, whose contents the outcome holds
    int error = -1; // likewise
    std::vector<std::string> arguments{};
    // Not even the program's name first: with no arguments, an empty
    // argument vector (argc 0; Linux since 5.18 hands such a program one
    // empty argument instead).
    bool without_program_name = false;
    std::vector<std::string> environment{}; // NAME=value
    std::optional<rlim_t> file_size_limit{};
    // Descriptors above standard error left open for the program, each on
    // /dev/null, as a parent that leaks them hands them on; the limit of
    // open descriptors raised for them where it is lower.
    int descriptors_inherited = 0;
};

// In a child: `count` descriptors above standard error, each on /dev/null.
inline void open_inherited_descriptors(int count)
{
    rlimit limit{};
    const auto needed = static_cast<rlim_t>(STDERR_FILENO + 1 + count + 8);
    if (count > 0 && getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < needed) {
        limit.rlim_cur = std::min(needed, limit.rlim_max);
        (void)setrlimit(RLIMIT_NOFILE, &limit);
    }
    for (int opened = 0; opened < count; ++opened) {
        if (open("/dev/null", O_RDONLY) < 0) {
            _exit(126);
        }
    }
}

// Every descriptor above standard error closed, so that a program started
// has only its three (closefrom() where the C library has it).
inline void close_all_but_the_standard_streams()
{
#ifdef SURVEY_HAS_CLOSEFROM
    closefrom(STDERR_FILENO + 1);
#else
    for (long fd = STDERR_FILENO + 1, end = sysconf(_SC_OPEN_MAX); fd < end; ++fd) {
        close(static_cast<int>(fd));
    }
#endif
}

// In a child: becomes the program, with the launch's arguments and every
// descriptor above standard error closed. It runs in the "C" locale, whatever
// the test's caller has set, unless the launch's environment says otherwise:
// the program reads the locale's variables for its messages' reasons.
[[noreturn]] inline void exec_program(const Launch& launch = {})
{
    setenv("LC_ALL", "C", 1);
    for (const char* variable : {"LANG", "LANGUAGE", "LOCPATH"}) {
        unsetenv(variable);
    }
    for (const auto& setting : launch.environment) {
        const auto equals = setting.find('=');
        setenv(setting.substr(0, equals).c_str(), setting.substr(equals + 1).c_str(), 1);
    }
    std::vector<char*> argv;
    if (!launch.without_program_name) {
        argv.push_back(const_cast<char*>(SURVEY_PROGRAM));
    }
    std::transform(launch.arguments.begin(), launch.arguments.end(), std::back_inserter(argv),
                   [](const std::string& argument) { return const_cast<char*>(argument.c_str()); });
    argv.push_back(nullptr);
    close_all_but_the_standard_streams();
    open_inherited_descriptors(launch.descriptors_inherited);
    execv(SURVEY_PROGRAM, argv.data());
    _exit(127);
}

struct Outcome {
    std::optional<int> wait_status; // nothing: killed after the time limit
    std::string out;
    std::string err;
    long peak_resident_kib = 0;
    double cpu_seconds = 0;
};

// Starts the program in a session of its own, so with no terminal.
inline pid_t start_program(const Launch& launch)
{
    const pid_t child = fork();
    if (child == 0) {
        setsid();
        if (launch.input < 0) {
            close(STDIN_FILENO);
        } else {
            dup2(launch.input, STDIN_FILENO);
        }
        dup2(launch.output, STDOUT_FILENO);
        dup2(launch.error, STDERR_FILENO);
        if (launch.file_size_limit) {
            const rlimit limit{*launch.file_size_limit, *launch.file_size_limit};
            setrlimit(RLIMIT_FSIZE, &limit);
        }
        exec_program(launch);
    }
    return child;
}

// Runs the program to its end, or kills it after `time_limit`. The peak
// resident size measured includes what the child inherits at the fork, so
// it is an upper bound: a test must hold no large input in memory here.
inline Outcome run_program(Launch launch, Clock::duration time_limit = std::chrono::seconds(60))
{
    const TemporaryFile out;
    const TemporaryFile err;
    const int out_file = open(out.path.c_str(), O_WRONLY);
    const int err_file = open(err.path.c_str(), O_WRONLY);
    launch.output = launch.output >= 0 ? launch.output : out_file;
    launch.error = launch.error >= 0 ? launch.error : err_file;
    const pid_t child = start_program(launch);
    close(out_file);
    close(err_file);

    Outcome outcome;
    rusage usage{};
    outcome.wait_status = wait_for_child(child, time_limit, &usage);
    if (!outcome.wait_status) {
        return outcome;
    }
    outcome.out = out.contents();
    outcome.err = err.contents();
    outcome.peak_resident_kib = usage.ru_maxrss;
    const auto seconds = [](const timeval& time) {
        return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) / 1e6;
    };
    outcome.cpu_seconds = seconds(usage.ru_utime) + seconds(usage.ru_stime);
    return outcome;
}

// The program with `input` as its standard input, from a file.
inline Outcome run_program_on(const std::string& input, Launch launch = {})
{
    const TemporaryFile answers(input);
    launch.input = open(answers.path.c_str(), O_RDONLY);
    auto outcome = run_program(launch);
    close(launch.input);
    return outcome;
}

// The program exited with `code` (nothing: it was still running when its
// time ran out).
inline void expect_exit(const std::optional<int>& wait_status, int code = 0)
{
    ASSERT_TRUE(wait_status.has_value()) << "the program did not end in time";
    ASSERT_TRUE(WIFEXITED(*wait_status)) << "wait status " << *wait_status;
    EXPECT_EQ(WEXITSTATUS(*wait_status), code);
}

inline void expect_exit(const Outcome& outcome, int code)
{
    expect_exit(outcome.wait_status, code);
}

// A program writing `line` over and over into a pipe, and the pipe's other end.
class Endless {
public:
    explicit Endless(const char* line)
    {
        int ends[2];
        EXPECT_EQ(pipe(ends), 0);
        writer = fork();
        if (writer == 0) {
            dup2(ends[1], STDOUT_FILENO);
            close(ends[0]);
            close(ends[1]);
            execlp("yes", "yes", line, static_cast<char*>(nullptr));
            _exit(127);
        }
        close(ends[1]);
        read_end = ends[0];
    }
    ~Endless()
    {
        close(read_end);
        kill(writer, SIGKILL);
        (void)wait_for_child(writer);
    }
    Endless(const Endless&) = delete;
    Endless& operator=(const Endless&) = delete;

    int read_end = -1;

private:
    pid_t writer = -1;
};

} // namespace support
