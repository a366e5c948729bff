// The built program fed what no operator would type, with no terminal: it
// must end in bounded time and memory, with the right output.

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

#include <fcntl.h>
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

int open_or_fail(const std::string& path, int flags)
{
    const int fd = open(path.c_str(), flags);
    if (fd < 0) {
        _exit(126);
    }
    return fd;
}

// Runs the program in a session of its own (so with no terminal), standard
// input from `input_fd`, standard output to `output_path` when given. The
// peak resident size measured includes what the child inherits at the fork,
// so it is an upper bound: the test must hold no large input in memory here.
Outcome run_program(int input_fd, const std::optional<std::string>& output_path = std::nullopt)
{
    TemporaryFile out;
    TemporaryFile err;
    const pid_t child = fork();
    if (child == 0) {
        setsid();
        dup2(input_fd, STDIN_FILENO);
        dup2(open_or_fail(output_path.value_or(out.path), O_WRONLY), STDOUT_FILENO);
        dup2(open_or_fail(err.path, O_WRONLY), STDERR_FILENO);
        execl(SURVEY_PROGRAM, SURVEY_PROGRAM, static_cast<char*>(nullptr));
        _exit(127);
    }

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

Outcome run_program_on(const TemporaryFile& answers, const std::optional<std::string>& output_path = std::nullopt)
{
    const int fd = open(answers.path.c_str(), O_RDONLY);
    auto outcome = run_program(fd, output_path);
    close(fd);
    return outcome;
}

Outcome run_program_on(const std::string& input)
{
    const TemporaryFile answers(input);
    return run_program_on(answers);
}

void expect_bounded_success(const Outcome& outcome)
{
    ASSERT_TRUE(outcome.wait_status.has_value()) << "still running after the time limit";
    ASSERT_TRUE(WIFEXITED(*outcome.wait_status)) << "wait status " << *outcome.wait_status;
    EXPECT_EQ(WEXITSTATUS(*outcome.wait_status), 0);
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
    expect_bounded_success(outcome);
    EXPECT_EQ(outcome.out, prompts("NN") + expected::REPORT_OF_NOBODY);
    EXPECT_EQ(outcome.err, INVALID);
}

TEST(HostileInput, AnAnswerOfAMillionDigits)
{
    const auto outcome = run_program_on(std::string(1'000'000, '7') + "\n1 170 30 0\n");
    expect_bounded_success(outcome);
    EXPECT_EQ(outcome.out, prompts("NNAEN") + report_of_one_kind(170, 30));
    EXPECT_EQ(outcome.err, INVALID);
}

TEST(HostileInput, NulAndBytesAbove127InsideAnswers)
{
    using namespace std::string_literals;
    const auto outcome = run_program_on("1\0\n170\xff\n\xc3\xa8 5\n30\n0\n"s);
    expect_bounded_success(outcome);
    EXPECT_EQ(outcome.out, prompts("NAAEEEN") + report_of_one_kind(170, 30));
    EXPECT_EQ(outcome.err, INVALID + INVALID + INVALID);
}

TEST(HostileInput, AnEndlessStreamOfGroupsStopsAtAFullTable)
{
    int pipe_ends[2];
    ASSERT_EQ(pipe(pipe_ends), 0);
    const pid_t yes = fork();
    if (yes == 0) {
        dup2(pipe_ends[1], STDOUT_FILENO);
        close(pipe_ends[0]);
        close(pipe_ends[1]);
        execlp("yes", "yes", "1", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(pipe_ends[1]);
    const auto outcome = run_program(pipe_ends[0]);
    close(pipe_ends[0]);
    kill(yes, SIGKILL);
    waitpid(yes, nullptr, 0);

    expect_bounded_success(outcome);
    EXPECT_EQ(outcome.out, prompts(repeated("NAE", 100)) + report_of_one_kind(1, 1));
    EXPECT_EQ(outcome.err, "Tabella piena (100 persone): inserimento terminato.\n");
}

TEST(HostileInput, AReportThatCannotBeWrittenIsNotASuccess)
{
    const TemporaryFile answers("1 170 30 0\n");
    const auto outcome = run_program_on(answers, "/dev/full");

    ASSERT_TRUE(outcome.wait_status.has_value());
    ASSERT_TRUE(WIFEXITED(*outcome.wait_status));
    EXPECT_EQ(WEXITSTATUS(*outcome.wait_status), 1);
    EXPECT_EQ(outcome.err, "Errore: impossibile scrivere il rapporto sull'uscita standard.\n");
}

} // namespace
