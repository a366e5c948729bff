// The built program with no terminal, fed what no operator would type, and
// with input and output that fail: it must end in bounded time and memory,
// with the right output, and tell every failure.

#include "expected_texts.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>
#include <algorithm>
#include <array>
#include <utility>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

constexpr auto TIME_LIMIT = 60s;
constexpr long MEMORY_LIMIT_KIB = 16L * 1024;

using expected::INVALID;
using expected::prompts;
using expected::report_of_one_kind;

std::string repeated(const std::string& text, int times)
{
    std::string all;
    for (int i = 0; i < times; ++i) {
        all += text;
    }
    return all;
}

using support::TemporaryFile;

struct Outcome {
    std::optional<int> wait_status; // nothing: killed after the time limit
    std::string out;
    std::string err;
    long peak_resident_kib = 0;
};

// Where the program's streams go: standard input from `input` (closed where
// it is -1), standard output and error to the descriptors given, or else to
// files whose contents the outcome then holds.
struct Streams {
    int input = -1;
    int output = -1;
    int error = -1;
};

// Runs the program in a session of its own (so with no terminal). The peak
// resident size measured includes what the child inherits at the fork, so it
// is an upper bound: the test must hold no large input in memory here.
pid_t start_program(const Streams& streams)
{
    const pid_t child = fork();
    if (child == 0) {
        setsid();
        if (streams.input < 0) {
            close(STDIN_FILENO);
        } else {
            dup2(streams.input, STDIN_FILENO);
        }
        dup2(streams.output, STDOUT_FILENO);
        dup2(streams.error, STDERR_FILENO);
        closefrom(STDERR_FILENO + 1);
        execl(SURVEY_PROGRAM, SURVEY_PROGRAM, static_cast<char*>(nullptr));
        _exit(127);
    }
    return child;
}

Outcome run_program(const Streams& streams)
{
    const TemporaryFile out;
    const TemporaryFile err;
    const int out_file = open(out.path.c_str(), O_WRONLY);
    const int err_file = open(err.path.c_str(), O_WRONLY);
    const pid_t child = start_program({.input = streams.input,
                                       .output = streams.output >= 0 ? streams.output : out_file,
                                       .error = streams.error >= 0 ? streams.error : err_file});
    close(out_file);
    close(err_file);

    Outcome outcome;
    rusage usage{};
    outcome.wait_status = support::wait_for_child(child, TIME_LIMIT, &usage);
    if (!outcome.wait_status) {
        return outcome;
    }
    outcome.out = out.contents();
    outcome.err = err.contents();
    outcome.peak_resident_kib = usage.ru_maxrss;
    return outcome;
}

Outcome run_program_on(const TemporaryFile& answers, Streams streams = {})
{
    streams.input = open(answers.path.c_str(), O_RDONLY);
    auto outcome = run_program(streams);
    close(streams.input);
    return outcome;
}

Outcome run_program_on(const std::string& input)
{
    const TemporaryFile answers(input);
    return run_program_on(answers);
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
        (void)support::wait_for_child(writer);
    }
    Endless(const Endless&) = delete;
    Endless& operator=(const Endless&) = delete;

    int read_end = -1;

private:
    pid_t writer = -1;
};

void expect_exit(const Outcome& outcome, int code)
{
    ASSERT_TRUE(outcome.wait_status.has_value()) << "still running after the time limit";
    ASSERT_TRUE(WIFEXITED(*outcome.wait_status)) << "wait status " << *outcome.wait_status;
    EXPECT_EQ(WEXITSTATUS(*outcome.wait_status), code);
}

void expect_bounded_success(const Outcome& outcome)
{
    ASSERT_NO_FATAL_FAILURE(expect_exit(outcome, 0));
#ifndef SURVEY_SANITIZED // the sanitizers' own memory would be measured too
    EXPECT_LT(outcome.peak_resident_kib, MEMORY_LIMIT_KIB);
#endif
}

TEST(HostileInput, FiftyMegabytesOfLettersWithoutALineEnd)
{
    TemporaryFile letters;
    {
        std::ofstream out(letters.path, std::ios::binary);
        const std::string megabyte(1U << 20U, 'a');
        for (int i = 0; i < 50; ++i) {
            out << megabyte;
        }
    }
    const auto outcome = run_program_on(letters);
    ASSERT_NO_FATAL_FAILURE(expect_bounded_success(outcome));
    EXPECT_EQ(outcome.out, prompts("NN") + expected::REPORT_OF_NOBODY);
    EXPECT_EQ(outcome.err, INVALID);
}

TEST(HostileInput, AnAnswerOfAMillionDigits)
{
    const auto outcome = run_program_on(std::string(1'000'000, '7') + "\n1 170 30 0\n");
    ASSERT_NO_FATAL_FAILURE(expect_bounded_success(outcome));
    EXPECT_EQ(outcome.out, prompts("NNAEN") + report_of_one_kind(170, 30));
    EXPECT_EQ(outcome.err, INVALID);
}

TEST(HostileInput, NulAndBytesAbove127InsideAnswers)
{
    using namespace std::string_literals;
    const auto outcome = run_program_on("1\0\n170\xff\n\xc3\xa8 5\n30\n0\n"s);
    ASSERT_NO_FATAL_FAILURE(expect_bounded_success(outcome));
    EXPECT_EQ(outcome.out, prompts("NAAEEEN") + report_of_one_kind(170, 30));
    EXPECT_EQ(outcome.err, INVALID + INVALID + INVALID);
}

TEST(HostileInput, AnEndlessStreamOfGroupsStopsAtAFullTable)
{
    const Endless groups("1");
    const auto outcome = run_program({.input = groups.read_end});
    ASSERT_NO_FATAL_FAILURE(expect_bounded_success(outcome));
    EXPECT_EQ(outcome.out, prompts(repeated("NAE", 100)) + report_of_one_kind(1, 1));
    EXPECT_EQ(outcome.err, expected::FULL);
}

TEST(FailingOutput, AReportThatCannotBeWrittenIsNotASuccess)
{
    const TemporaryFile answers("1 170 30 0\n");
    const int full = open("/dev/full", O_WRONLY);
    const auto outcome = run_program_on(answers, {.output = full});
    close(full);
    ASSERT_NO_FATAL_FAILURE(expect_exit(outcome, 1));
    EXPECT_EQ(outcome.err, expected::REPORT_NOT_WRITTEN);
}

// `survey | head -1` once head has gone: with groups that are refused for
// ever, only stopping at the first failed write ends the run.
TEST(FailingOutput, AClosedOutputPipeEndsTheEntryAtOnce)
{
    const Endless groups("101 1 1");
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    close(ends[0]);
    const auto outcome = run_program({.input = groups.read_end, .output = ends[1]});
    close(ends[1]);
    ASSERT_NO_FATAL_FAILURE(expect_exit(outcome, 1));
    EXPECT_EQ(outcome.err, expected::REPORT_NOT_WRITTEN);
}

struct Unreadable {
    const char* name;
    const char* reason;
    int (*open_input)(); // -1: standard input closed
};

void PrintTo(const Unreadable& input, std::ostream* out)
{
    *out << input.name;
}

class UnreadableInput : public testing::TestWithParam<Unreadable> {};

// A failure to read is no end of the input: it is told, with the system's
// reason, the report follows, and the run fails.
TEST_P(UnreadableInput, IsToldAndFailsTheRun)
{
    const int input = GetParam().open_input();
    const auto outcome = run_program({.input = input});
    if (input >= 0) {
        close(input);
    }
    ASSERT_NO_FATAL_FAILURE(expect_exit(outcome, 1));
    EXPECT_EQ(outcome.out, prompts("N") + expected::REPORT_OF_NOBODY);
    EXPECT_EQ(outcome.err, expected::read_failure(GetParam().reason));
}

INSTANTIATE_TEST_SUITE_P(Input, UnreadableInput,
                         testing::Values(Unreadable{"Directory", "Is a directory",
                                                    [] { return open("/tmp", O_RDONLY | O_DIRECTORY); }},
                                         Unreadable{"Closed", "Bad file descriptor", [] { return -1; }}),
                         [](const auto& test) { return test.param.name; });

// Standard input may be a pipe set not to block: a read finding nothing yet
// must wait for the answers, not take them for ended.
TEST(Input, ANonBlockingPipeIsWaitedFor)
{
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    ASSERT_EQ(fcntl(ends[0], F_SETFL, O_NONBLOCK), 0);
    std::thread late_answers([&] {
        std::this_thread::sleep_for(300ms);
        const std::string answers = "1 170 30\n0\n";
        EXPECT_EQ(write(ends[1], answers.data(), answers.size()), static_cast<ssize_t>(answers.size()));
        close(ends[1]);
    });
    const auto outcome = run_program({.input = ends[0]});
    late_answers.join();
    close(ends[0]);
    ASSERT_NO_FATAL_FAILURE(expect_bounded_success(outcome));
    EXPECT_EQ(outcome.out, prompts("NAEN") + report_of_one_kind(170, 30));
}

// An operator program on the other end of two pipes, answering each question
// only once it has read it: every prompt must reach it before its read.
TEST(Input, APipedDialogueGetsEachPromptBeforeItsAnswer)
{
    int answers[2];
    int questions[2];
    ASSERT_EQ(pipe(answers), 0);
    ASSERT_EQ(pipe(questions), 0);
    const TemporaryFile err;
    const int err_file = open(err.path.c_str(), O_WRONLY);
    const pid_t child = start_program({.input = answers[0], .output = questions[1], .error = err_file});
    close(answers[0]);
    close(questions[1]);
    close(err_file);

    std::string shown;
    const auto show_until = [&](const std::string& text) {
        return support::eventually([&] {
            pollfd request{questions[0], POLLIN, 0};
            if (poll(&request, 1, 10) == 1) {
                std::array<char, 256> bytes{};
                const ssize_t got = read(questions[0], bytes.data(), bytes.size());
                shown.append(bytes.data(), static_cast<std::size_t>(std::max<ssize_t>(got, 0)));
            }
            return shown.ends_with(text);
        });
    };
    for (const auto& [prompt, answer] : std::vector<std::pair<std::string, std::string>>{
             {"N", "1\n"}, {"NA", "170\n"}, {"NAE", "30\n"}, {"NAEN", "0\n"}}) {
        ASSERT_TRUE(show_until(prompts(prompt))) << "shown: " << shown;
        ASSERT_EQ(write(answers[1], answer.data(), answer.size()), static_cast<ssize_t>(answer.size()));
    }
    EXPECT_TRUE(show_until(prompts("NAEN") + report_of_one_kind(170, 30)));
    close(answers[1]);
    close(questions[0]);
    const auto status = support::wait_for_child(child);
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(*status, 0);
}

// Standard error as a socket that keeps the bounds of every write: each
// message must come as one write, whole, so that no other writer can tear it.
TEST(Messages, EachIsOneWrite)
{
    int ends[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_SEQPACKET, 0, ends), 0);
    const auto outcome = run_program_on(TemporaryFile("200 1 1\nabc\n1 170\n"), {.error = ends[1]});
    close(ends[1]);
    ASSERT_NO_FATAL_FAILURE(expect_exit(outcome, 0));
    std::vector<std::string> writes;
    std::array<char, 512> record{};
    for (ssize_t got = 0; (got = recv(ends[0], record.data(), record.size(), MSG_DONTWAIT)) > 0;) {
        writes.emplace_back(record.data(), static_cast<std::size_t>(got));
    }
    close(ends[0]);
    EXPECT_EQ(writes, (std::vector<std::string>{expected::refused(100), INVALID, expected::INCOMPLETE}));
}

} // namespace
