// The built program's standard streams when they are not what an operator's
// console gives: input that cannot be read or does not block, output that
// fails, does not block or is limited, and standard error shared with other
// writers. Every failure must be told, with its reason, and fail the run.

#include "answers.h"
#include "case_names.h"
#include "expected_texts.h"
#include "same_text.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <clocale>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using support::PrintTo;

using namespace std::chrono_literals;
using answers::HEIGHT;
using expected::asked_for;
using expected::INVALID;
using expected::prompts_from;
using expected::prompts_through;
using expected::report_of_one_kind;
using support::expect_exit;
using support::repeated;
using support::run_program;
using support::run_program_on;
using support::same_text;

const std::string& SIZE_PROMPT = expected::GROUP_SIZE_PROMPT;

// A pipe whose ends close with the object.
struct Pipe {
    Pipe() { EXPECT_EQ(pipe(ends.data()), 0); }
    ~Pipe()
    {
        close_read_end();
        close_write_end();
    }
    Pipe(const Pipe&) = delete;
    Pipe& operator=(const Pipe&) = delete;

    [[nodiscard]] int read_end() const { return ends[0]; }
    [[nodiscard]] int write_end() const { return ends[1]; }
    void close_read_end() { close_end(0); }
    void close_write_end() { close_end(1); }
    void make_non_blocking(int end) const { EXPECT_EQ(fcntl(end, F_SETFL, O_NONBLOCK), 0); }

    // Writes the pieces one after the other, `pause` apart, from a thread of
    // its own, then closes the write end.
    std::thread write_slowly(std::vector<std::string> pieces, std::chrono::milliseconds pause)
    {
        return std::thread([this, pieces = std::move(pieces), pause] {
            for (const auto& piece : pieces) {
                std::this_thread::sleep_for(pause);
                EXPECT_EQ(write(write_end(), piece.data(), piece.size()), static_cast<ssize_t>(piece.size()));
            }
            close_write_end();
        });
    }

private:
    void close_end(std::size_t end)
    {
        if (ends[end] >= 0) {
            close(ends[end]);
            ends[end] = -1;
        }
    }

    std::array<int, 2> ends{-1, -1};
};

// An Italian locale made for the test with localedef in a folder of its own,
// for LOCPATH, so that nothing need be installed for the machine.
class ItalianLocale {
public:
    ItalianLocale()
    {
        std::array<char, 32> name{"/tmp/survey-locale-XXXXXX"};
        folder = mkdtemp(name.data()) != nullptr ? name.data() : "";
        if (folder.empty()) {
            return;
        }
        const std::string locale = folder + "/it_IT.UTF-8";
        const pid_t child = fork();
        if (child == 0) {
            const int quiet = open("/dev/null", O_WRONLY);
            dup2(quiet, STDOUT_FILENO);
            dup2(quiet, STDERR_FILENO);
            execlp("localedef", "localedef", "-i", "it_IT", "-f", "UTF-8", locale.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        const auto status = support::wait_for_child(child, std::chrono::seconds(60));
        made = status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0;
    }
    ~ItalianLocale()
    {
        if (!folder.empty()) {
            std::filesystem::remove_all(folder);
        }
    }
    ItalianLocale(const ItalianLocale&) = delete;
    ItalianLocale& operator=(const ItalianLocale&) = delete;

    [[nodiscard]] bool is_made() const { return made; }
    [[nodiscard]] std::vector<std::string> environment() const { return {"LOCPATH=" + folder, "LC_ALL=it_IT.UTF-8"}; }

    // The system's reason for `error` in Italian, looked up in a child: the
    // C library keeps what it allocates for a locale path for good.
    [[nodiscard]] std::string reason(int error) const
    {
        Pipe text;
        const pid_t child = fork();
        if (child == 0) {
            setenv("LOCPATH", folder.c_str(), 1);
            const std::string_view found = std::setlocale(LC_ALL, "it_IT.UTF-8") != nullptr ? std::strerror(error) : "";
            _exit(write(text.write_end(), found.data(), found.size()) == static_cast<ssize_t>(found.size()) ? 0 : 1);
        }
        text.close_write_end();
        std::string told(1024, '\0');
        told.resize(static_cast<std::size_t>(std::max<ssize_t>(read(text.read_end(), told.data(), told.size()), 0)));
        EXPECT_EQ(support::wait_for_child(child), 0);
        return told;
    }

private:
    std::string folder;
    bool made = false;
};

struct Unreadable {
    const char* name;
    const char* reason;
    int (*open_input)(); // -1: standard input closed
};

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
    EXPECT_TRUE(same_text(outcome.out, SIZE_PROMPT + expected::REPORT_OF_NOBODY));
    EXPECT_TRUE(same_text(outcome.err, expected::read_failure(GetParam().reason)));
}

INSTANTIATE_TEST_SUITE_P(Input, UnreadableInput,
                         testing::Values(Unreadable{"Directory", "Is a directory",
                                                    [] { return open("/tmp", O_RDONLY | O_DIRECTORY); }},
                                         Unreadable{"Closed", "Bad file descriptor", [] { return -1; }}),
                         [](const auto& test) { return test.param.name; });

// The reasons in the operator's language; numbers still in the one form.
// musl reads no locale made by localedef: its reasons stay untranslated.
TEST(Messages, TheSystemsReasonIsInTheOperatorsLanguage)
{
    const ItalianLocale italian;
    if (!italian.is_made()) {
        GTEST_SKIP() << "no Italian locale sources on this machine (Debian package locales)";
    }
    const std::string reason = support::PROGRAM_ON_MUSL ? std::strerror(EISDIR) : italian.reason(EISDIR);
    if (!support::PROGRAM_ON_MUSL) {
        ASSERT_NE(reason, std::strerror(EISDIR)) << "no Italian translations (Debian package libc-l10n)";
    }

    const int directory = open("/tmp", O_RDONLY | O_DIRECTORY);
    const auto unreadable = run_program({.input = directory, .environment = italian.environment()});
    close(directory);
    ASSERT_NO_FATAL_FAILURE(expect_exit(unreadable, 1));
    EXPECT_TRUE(same_text(unreadable.err, expected::read_failure(reason)));

    const auto decimals = run_program_on("1 x\n170 30 1 171 31 0\n", {.environment = italian.environment()});
    ASSERT_NO_FATAL_FAILURE(expect_exit(decimals, 0));
    EXPECT_TRUE(same_text(decimals.err, INVALID));
    EXPECT_TRUE(same_text(decimals.out, prompts_through(HEIGHT) + prompts_from(HEIGHT) + asked_for(1, SIZE_PROMPT) +
                                            expected::report({"31", "30", "30.5", "171", "170", "170.5"})));
}

struct Written {
    const char* name;
    bool non_blocking;
    std::vector<std::string> pieces;
    std::chrono::milliseconds pause; // before each piece
    std::string out;
    std::string err;
};

// The processor time a run may take while it waits half a second or more
// for its input or its output: some milliseconds of its own work, a few
// times that where the build is sanitized, and some more under an emulator,
// which spends its own translating the program (about 60 ms under qemu for
// a run that writes 200 KB). A wait that spins takes its whole share of a
// processor meanwhile, which stays well above this also with a loaded
// machine's processors shared among several runs.
constexpr double WAITING_BUDGET = support::PROGRAM_EMULATED ? 0.2 : 0.05;

// The text as a pipe writer gives it one byte at a time: each read of it
// then gets a single byte.
std::vector<std::string> byte_by_byte(const std::string& text)
{
    std::vector<std::string> pieces(text.size());
    std::transform(text.begin(), text.end(), pieces.begin(), [](char byte) { return std::string(1, byte); });
    return pieces;
}

class SlowlyWrittenInput : public testing::TestWithParam<Written> {};

// The group's answers on one line, in two pieces: all but the last answer,
// then the last with the line end.
std::vector<std::string> split_before_the_last_answer(const answers::Group& group)
{
    const auto line = answers::lines({group});
    const auto last = line.rfind(' ');
    return {line.substr(0, last), line.substr(last)};
}

// Answers that come a piece at a time, down a pipe that may be set not to
// block: a read that finds nothing yet waits for the rest, without spinning,
// and does not take it for the end of the input.
TEST_P(SlowlyWrittenInput, IsWaitedForWithoutSpinning)
{
    Pipe answers;
    if (GetParam().non_blocking) {
        answers.make_non_blocking(answers.read_end());
    }
    auto writer = answers.write_slowly(GetParam().pieces, GetParam().pause);
    const auto outcome = run_program({.input = answers.read_end()});
    writer.join();
    ASSERT_NO_FATAL_FAILURE(expect_exit(outcome, 0));
    EXPECT_TRUE(same_text(outcome.out, GetParam().out));
    EXPECT_TRUE(same_text(outcome.err, GetParam().err));
    EXPECT_LT(outcome.cpu_seconds, WAITING_BUDGET) << "spent waiting";
}

INSTANTIATE_TEST_SUITE_P(
    Input, SlowlyWrittenInput,
    testing::Values(Written{"NonBlocking",
                            true,
                            {answers::session({answers::ONE_PERSON})},
                            500ms,
                            asked_for(1, SIZE_PROMPT) + report_of_one_kind(answers::ONE_PERSON),
                            ""},
                    Written{"NonBlockingEndingWithoutAZero", true, split_before_the_last_answer(answers::ONE_PERSON),
                            100ms, asked_for(1, SIZE_PROMPT) + report_of_one_kind(answers::ONE_PERSON), ""},
                    // Only the very start of the input can carry a byte-order mark.
                    Written{"AByteOrderMarkInALaterRead",
                            false,
                            {"5\n", "\xEF\xBB\xBF"
                                    "6\n170\n30\n0\n"},
                            200ms,
                            prompts_through(HEIGHT) + prompts_from(HEIGHT) + SIZE_PROMPT + report_of_one_kind(170, 30),
                            INVALID}),
    [](const auto& test) { return test.param.name; });

// Every read of such input gets one byte, and each must count.
INSTANTIATE_TEST_SUITE_P(
    OneByteReads, SlowlyWrittenInput,
    testing::Values(Written{"Blocking", false, byte_by_byte(answers::session({answers::ONE_PERSON})), 20ms,
                            asked_for(1, SIZE_PROMPT) + report_of_one_kind(answers::ONE_PERSON), ""},
                    Written{"NonBlocking", true, byte_by_byte(answers::session({answers::ONE_PERSON})), 20ms,
                            asked_for(1, SIZE_PROMPT) + report_of_one_kind(answers::ONE_PERSON), ""}),
    [](const auto& test) { return test.param.name; });

class PipedDialogue : public testing::TestWithParam<bool> {};

// An operator program on the other end of two pipes, answering each question
// only once it has read it: every prompt must reach it before its read, also
// where the answers' pipe does not block.
TEST_P(PipedDialogue, GetsEachPromptBeforeItsAnswer)
{
    Pipe answers;
    Pipe questions;
    if (GetParam()) {
        answers.make_non_blocking(answers.read_end());
    }
    const support::TemporaryFile err;
    const int err_file = open(err.path.c_str(), O_WRONLY);
    const pid_t child =
        support::start_program({.input = answers.read_end(), .output = questions.write_end(), .error = err_file});
    answers.close_read_end();
    questions.close_write_end();
    close(err_file);

    auto steps = expected::asked(answers::ONE_PERSON);
    steps.emplace_back(SIZE_PROMPT, answers::END);
    std::string whole;
    for (const auto& step : steps) {
        whole += step.first;
    }
    whole += report_of_one_kind(answers::ONE_PERSON);
    std::string shown;
    const auto shown_so_far = [&] { return shown.empty() ? std::string("nothing") : support::visible(shown); };
    // What the program shows until it has shown the first `length` bytes of
    // the whole: a failure at once when it shows something else or closes
    // its output, and once it has shown nothing more for the silence.
    const auto show_until = [&](std::size_t length) -> testing::AssertionResult {
        for (auto last_shown = support::Clock::now(); shown.size() < length;) {
            if (auto same = same_text(shown, std::string_view(whole).substr(0, shown.size())); !same) {
                return same << "\n(not what the dialogue shows)";
            }
            if (support::Clock::now() - last_shown > support::SILENCE) {
                return testing::AssertionFailure()
                       << "nothing more shown for " << support::SILENCE.count()
                       << " s, waiting for: " << support::visible(whole.substr(shown.size(), length - shown.size()))
                       << "\nshown: " << shown_so_far();
            }
            pollfd request{questions.read_end(), POLLIN, 0};
            if (poll(&request, 1, 10) == 1) {
                std::array<char, 256> bytes{};
                const ssize_t got = read(questions.read_end(), bytes.data(), bytes.size());
                if (got <= 0) {
                    return testing::AssertionFailure() << "the program closed its output; shown: " << shown_so_far();
                }
                shown.append(bytes.data(), static_cast<std::size_t>(got));
                last_shown = support::Clock::now();
            }
        }
        return same_text(shown, whole.substr(0, length));
    };
    std::size_t prompts_so_far = 0;
    for (const auto& [prompt, answer] : steps) {
        prompts_so_far += prompt.size();
        ASSERT_TRUE(show_until(prompts_so_far));
        ASSERT_EQ(write(answers.write_end(), answer.data(), answer.size()), static_cast<ssize_t>(answer.size()));
    }
    EXPECT_TRUE(show_until(whole.size()));
    answers.close_write_end();
    expect_exit(support::wait_for_child(child));
}

INSTANTIATE_TEST_SUITE_P(Input, PipedDialogue, testing::Values(false, true),
                         [](const auto& test) { return test.param ? "NonBlocking" : "Blocking"; });

// `survey | head -1` once head has gone: with groups that are refused for
// ever, only stopping at the first failed write ends the run.
TEST(FailingOutput, AClosedOutputPipeEndsTheEntryAtOnce)
{
    const support::Endless groups(expected::GROUP_TOO_LARGE.c_str());
    Pipe output;
    output.close_read_end();
    const auto outcome = run_program({.input = groups.read_end, .output = output.write_end()});
    ASSERT_NO_FATAL_FAILURE(expect_exit(outcome, 1));
    EXPECT_TRUE(same_text(outcome.err, expected::unwritten(expected::QUESTION_NAME, "Broken pipe")));
}

// `ulimit -f 1`: a write past the limit fails like any other, where it
// would otherwise end the process with no word. Standard error goes to a
// pipe, which knows no size limit.
TEST(FailingOutput, AFileSizeLimitIsAFailedWrite)
{
    constexpr std::size_t LIMIT = 1024;
    // Each refused group costs its three prompts; the refusals told are
    // those of the groups whose prompts all fit, and one more group's reach
    // past the limit.
    const std::size_t per_group = asked_for(1).size();
    const auto groups_that_fit = static_cast<int>(LIMIT / per_group);
    const support::Endless groups(expected::GROUP_TOO_LARGE.c_str());
    Pipe messages;
    const auto outcome =
        run_program({.input = groups.read_end, .error = messages.write_end(), .file_size_limit = LIMIT});
    messages.close_write_end();
    ASSERT_NO_FATAL_FAILURE(expect_exit(outcome, 1));
    EXPECT_TRUE(same_text(outcome.out, asked_for(groups_that_fit + 1).substr(0, LIMIT)));
    std::string err(std::size_t{64} * 1024, '\0');
    err.resize(static_cast<std::size_t>(std::max<ssize_t>(read(messages.read_end(), err.data(), err.size()), 0)));
    EXPECT_TRUE(same_text(err, repeated(expected::refused(expected::TABLE_SIZE), groups_that_fit) +
                                   expected::unwritten(expected::QUESTION_NAME, "File too large")));
}

// What could not be written first is what the message names: the answer to
// an argument, a question, or the report, on a full disk or past a file-size
// limit that falls inside the questions or inside the report (well after the
// message's own length, as standard error is a file under the same limit).
enum class SizeLimit { none, inside_the_questions, inside_the_report };

struct Unwritable {
    const char* name;
    std::vector<std::string> arguments;
    SizeLimit limit; // none: standard output is full
    std::string what;
    const char* reason;
};

class UnwritableOutput : public testing::TestWithParam<Unwritable> {};

TEST_P(UnwritableOutput, IsNamedAndFailsTheRun)
{
    constexpr int GROUPS = 10;
    const int full = open("/dev/full", O_WRONLY);
    const auto questions = asked_for(GROUPS, SIZE_PROMPT);
    const auto report = report_of_one_kind(answers::ONE_PERSON);
    std::optional<rlim_t> limit;
    switch (GetParam().limit) {
    case SizeLimit::none:
        break;
    case SizeLimit::inside_the_questions:
        limit = questions.size() / 2;
        break;
    case SizeLimit::inside_the_report:
        limit = questions.size() + report.size() / 2;
        break;
    }
    const auto outcome =
        run_program_on(answers::session(answers::alike(answers::ONE_PERSON, GROUPS)),
                       {.output = limit ? -1 : full, .arguments = GetParam().arguments, .file_size_limit = limit});
    close(full);
    ASSERT_NO_FATAL_FAILURE(expect_exit(outcome, 1));
    EXPECT_TRUE(same_text(outcome.err, expected::unwritten(GetParam().what, GetParam().reason)));
    if (limit) {
        EXPECT_TRUE(same_text(outcome.out, (questions + report).substr(0, *limit)));
    }
}

INSTANTIATE_TEST_SUITE_P(
    FailingOutput, UnwritableOutput,
    testing::Values(
        Unwritable{"Help", {"--help"}, SizeLimit::none, expected::HELP_NAME, "No space left on device"},
        Unwritable{"Version", {"--version"}, SizeLimit::none, expected::VERSION_NAME, "No space left on device"},
        Unwritable{"FirstQuestion", {}, SizeLimit::none, expected::QUESTION_NAME, "No space left on device"},
        Unwritable{
            "QuestionPastTheLimit", {}, SizeLimit::inside_the_questions, expected::QUESTION_NAME, "File too large"},
        Unwritable{"ReportPastTheLimit", {}, SizeLimit::inside_the_report, expected::REPORT_NAME, "File too large"}),
    [](const auto& test) { return test.param.name; });

// A supervisor's pipe set not to block, read slowly: the program waits for
// room instead of taking a full pipe for a failure.
TEST(Output, ANonBlockingPipeReadSlowlyGetsEverything)
{
    constexpr int REFUSED_GROUPS = 20'000;
    Pipe output;
    output.make_non_blocking(output.write_end());
    std::string received;
    std::thread reader([&] {
        std::array<char, 4096> bytes{};
        for (ssize_t got = 0; (got = read(output.read_end(), bytes.data(), bytes.size())) > 0;) {
            received.append(bytes.data(), static_cast<std::size_t>(got));
            std::this_thread::sleep_for(1ms);
        }
    });
    const auto outcome = run_program_on(repeated(expected::GROUP_TOO_LARGE + "\n", REFUSED_GROUPS) + answers::END,
                                        {.output = output.write_end()});
    output.close_write_end();
    reader.join();
    ASSERT_NO_FATAL_FAILURE(expect_exit(outcome, 0));
    EXPECT_TRUE(same_text(received, asked_for(REFUSED_GROUPS, SIZE_PROMPT) + expected::REPORT_OF_NOBODY));
}

// The same pipe, full and then not read for a second: the program sleeps
// until there is room, rather than trying the write again and again.
TEST(Output, ANonBlockingPipeNotReadForASecondIsWaitedForWithoutSpinning)
{
    constexpr int REFUSED_GROUPS = 5'000; // some 200 KB of prompts, more than the pipe holds
    Pipe output;
    output.make_non_blocking(output.write_end());
    std::string received;
    std::thread reader([&] {
        std::this_thread::sleep_for(1s);
        std::array<char, 4096> bytes{};
        for (ssize_t got = 0; (got = read(output.read_end(), bytes.data(), bytes.size())) > 0;) {
            received.append(bytes.data(), static_cast<std::size_t>(got));
        }
    });
    const auto outcome = run_program_on(repeated(expected::GROUP_TOO_LARGE + "\n", REFUSED_GROUPS) + answers::END,
                                        {.output = output.write_end()});
    output.close_write_end();
    reader.join();
    ASSERT_NO_FATAL_FAILURE(expect_exit(outcome, 0));
    EXPECT_EQ(received, asked_for(REFUSED_GROUPS, SIZE_PROMPT) + expected::REPORT_OF_NOBODY);
    EXPECT_LT(outcome.cpu_seconds, WAITING_BUDGET) << "spent waiting";
}

// A program may be started with no arguments at all, not even its name
// (argc 0): that too is a survey.
TEST(Start, WithAnEmptyArgumentVectorRunsTheSurvey)
{
    const auto outcome = run_program_on(answers::on_one_line({answers::ONE_PERSON}), {.without_program_name = true});
    ASSERT_NO_FATAL_FAILURE(expect_exit(outcome, 0));
    EXPECT_TRUE(same_text(outcome.out, asked_for(1, SIZE_PROMPT) + report_of_one_kind(answers::ONE_PERSON)));
    EXPECT_TRUE(same_text(outcome.err, ""));
}

// Standard error as a socket that keeps the bounds of every write: each
// message must come as one write, whole, so that no other writer can tear
// it, a warning about one argument as well as one longer than the program's
// output buffer.
struct IgnoredArguments {
    const char* name;
    int count;
    std::string warning_opening;
};

class EachMessage : public testing::TestWithParam<IgnoredArguments> {};

TEST_P(EachMessage, IsOneWrite)
{
    std::vector<std::string> arguments;
    arguments.reserve(static_cast<std::size_t>(GetParam().count));
    for (int number = 0; number < GetParam().count; ++number) {
        arguments.push_back("a" + std::to_string(number));
    }
    int ends[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_SEQPACKET, 0, ends), 0);
    const auto outcome =
        run_program_on(expected::GROUP_TOO_LARGE + "\nabc\n1 170\n", {.error = ends[1], .arguments = arguments});
    close(ends[1]);
    ASSERT_NO_FATAL_FAILURE(expect_exit(outcome, 0));
    std::vector<std::string> writes;
    std::vector<char> record(std::size_t{64} * 1024);
    for (ssize_t got = 0; (got = recv(ends[0], record.data(), record.size(), MSG_DONTWAIT)) > 0;) {
        writes.emplace_back(record.data(), static_cast<std::size_t>(got));
    }
    close(ends[0]);
    const std::vector<std::string> messages{expected::ignored_arguments(GetParam().warning_opening, arguments),
                                            expected::refused(expected::TABLE_SIZE), INVALID, expected::INCOMPLETE};
    std::string sizes;
    for (const auto& write : writes) {
        sizes += " " + std::to_string(write.size());
    }
    ASSERT_EQ(writes.size(), messages.size()) << "writes of these sizes:" << sizes;
    for (std::size_t message = 0; message < messages.size(); ++message) {
        EXPECT_TRUE(same_text(writes[message], messages[message])) << "write " << message;
    }
}

INSTANTIATE_TEST_SUITE_P(Messages, EachMessage,
                         testing::Values(IgnoredArguments{"1Arguments", 1, expected::ONE_IGNORED},
                                         IgnoredArguments{"3000Arguments", 3'000, expected::SEVERAL_IGNORED}),
                         [](const auto& test) { return test.param.name; });

} // namespace
