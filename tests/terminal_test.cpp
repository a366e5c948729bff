// The built program on a real pseudo-terminal, as an operator meets it under
// a job-control shell: the dialogue at the console, the final key wait, stops
// and continues, signals, and the terminal as it was left afterwards.

#include "answers.h"
#include "case_names.h"
#include "expected_texts.h"
#include "same_text.h"
#ifdef __linux__
#include "poll_trace.h"
#endif
#include "terminal_session.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <sys/select.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

namespace {

using support::PrintTo;

using namespace std::chrono_literals;
using support::eventually;
using support::expect_exit;
using terminal::expect_same_settings;
using terminal::line_editor_settings;
using terminal::SessionOptions;
using terminal::TerminalSession;

// A text as the terminal shows it: every line end is CR LF.
constexpr auto on_terminal = &expected::crlf_line_ends;

const std::string REPORT_OF_NOBODY = on_terminal(expected::REPORT_OF_NOBODY);
const std::string REPORT_OF_ONE_GROUP = on_terminal(expected::report_of_one_kind(answers::ONE_PERSON));
const std::string& GROUP_SIZE_PROMPT = expected::GROUP_SIZE_PROMPT;

// The program ended by `signal_number`.
void expect_ended_by(const std::optional<int>& status, int signal_number)
{
    ASSERT_TRUE(status.has_value()) << "the program did not end";
    ASSERT_TRUE(WIFSIGNALED(*status)) << "wait status " << *status;
    EXPECT_EQ(WTERMSIG(*status), signal_number);
}

// Stopped by `signal_number` during the wait; the shell takes the terminal
// back, as it does when its job stops.
void stop_and_take_back(TerminalSession& session, int signal_number)
{
    ASSERT_EQ(kill(session.pid(), signal_number), 0);
    ASSERT_EQ(session.wait_for_stop(), signal_number);
    ASSERT_NO_FATAL_FAILURE(session.take_back_terminal());
}

// Where the test cannot take in the orphans of its sessions, a session
// whose program outlives its shell cannot be had.
bool orphans_unavailable(const SessionOptions& options)
{
    return (options.orphaned || options.started_by_a_script) && !terminal::can_take_in_orphans();
}
constexpr std::string_view NO_ORPHANS = "this system lets no test take in a program whose shell is gone";

// The end of a text as the terminal shows it, its last line: what a test
// waits for to know that the report has been shown whole. The echo of what
// is typed meanwhile may come between the report's lines.
std::string last_line(const std::string& text)
{
    return text.substr(text.rfind('\n', text.size() - 2) + 1);
}

// Waits for the end of the report given, as the expected texts end it, and
// the key wait after it.
void reach_the_key_wait(TerminalSession& session, const std::string& report)
{
    ASSERT_TRUE(session.shows(last_line(report)));
    ASSERT_TRUE(session.wait_for_key_mode());
    ASSERT_TRUE(session.running());
}

// The key wait goes on: nothing that came before the key ends it. It waits
// without using the processor.
void expect_still_waiting(TerminalSession& session)
{
    const auto used_before = session.processor_time();
    std::this_thread::sleep_for(300ms);
    ASSERT_TRUE(session.running()) << "the report must stay until a key is pressed";
    if (used_before) {
        EXPECT_LT((*session.processor_time() - *used_before).count(), 0.05) << "seconds of processor time in 0.3 s";
    }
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

// Each answer of the group typed after its question, then the end of the entry.
Conversation one_answer_per_line(const char* name, const answers::Group& group)
{
    auto steps = expected::asked(group);
    steps.emplace_back(GROUP_SIZE_PROMPT, answers::END);
    std::string transcript;
    for (const auto& [prompt, answer] : steps) {
        transcript += prompt + answer;
    }
    return {name, steps, on_terminal(transcript) + on_terminal(expected::report_of_one_kind(group))};
}

// The answers of the group and the end of the entry typed at the first
// question: the questions after it follow on the same line.
Conversation all_answers_on_one_line(const char* name, const answers::Group& group)
{
    const auto typed = answers::on_one_line({group});
    std::string transcript = GROUP_SIZE_PROMPT + typed;
    for (std::size_t question = 1; question < expected::GROUP_PROMPTS.size(); ++question) {
        transcript += expected::GROUP_PROMPTS.at(question);
    }
    return {name,
            {{GROUP_SIZE_PROMPT, typed}},
            on_terminal(transcript + GROUP_SIZE_PROMPT) + on_terminal(expected::report_of_one_kind(group))};
}

class AtTheConsole : public testing::TestWithParam<Conversation> {};

TEST_P(AtTheConsole, PromptsComeBeforeAnswersAndTheReportWaitsForOneKey)
{
    TerminalSession session;
    for (const auto& [prompt, answer] : GetParam().steps) {
        session.read_until(prompt);
        ASSERT_NO_FATAL_FAILURE(session.type(answer));
    }
    EXPECT_TRUE(support::same_text(session.read_until(last_line(GetParam().transcript)), GetParam().transcript));

    ASSERT_TRUE(session.wait_for_key_mode());
    EXPECT_EQ(session.settings().c_lflag & ISIG, 0U) << "Ctrl-C must be a key like any other";
    expect_still_waiting(session);
    EXPECT_TRUE(support::same_text(session.all_shown(), GetParam().transcript)) << "nothing may follow the report";

    press_a_key_and_expect_the_end(session);
    EXPECT_TRUE(support::same_text(session.all_shown(), GetParam().transcript)) << "the key must not be echoed";
}

// The answer's own Enter ends the prompt line, so two empty lines stand above
// the heading; after answers typed ahead on one line, only one does.
INSTANTIATE_TEST_SUITE_P(Terminal, AtTheConsole,
                         testing::Values(one_answer_per_line("OneAnswerPerLine", answers::ONE_PERSON),
                                         all_answers_on_one_line("AllAnswersOnOneLine", answers::ONE_PERSON)),
                         [](const auto& test) { return test.param.name; });

struct TypedAhead {
    const char* name;
    std::string typed; // at the first prompt, all at once
    std::string report; // that the answers typed give
    // Shown before the wait, each whole: the answers were read as they were
    // meant, in step with the questions.
    std::vector<std::string> shown{};
    // Then held down from before the report until after the wait has begun.
    std::string held_key{};
};

// A key held down is typed again some thirty times a second.
constexpr auto KEY_REPEAT = 30ms;

class TypedAheadOfTheWait : public testing::TestWithParam<TypedAhead> {};

// What the data entry did not need is no key press, and must not reach the
// shell either; nor what is still coming of it once the wait has begun, as
// the terminal feeds the input queue the rest of a paste that it cannot hold.
TEST_P(TypedAheadOfTheWait, IsDiscarded)
{
    TerminalSession session;
    session.read_until(GROUP_SIZE_PROMPT);
    session.type_while_running(GetParam().typed);
    if (!GetParam().held_key.empty()) {
        ASSERT_TRUE(session.typed_in_full());
        session.hold_key(GetParam().held_key, KEY_REPEAT);
    }
    ASSERT_NO_FATAL_FAILURE(reach_the_key_wait(session, GetParam().report));
    if (!GetParam().held_key.empty()) {
        std::this_thread::sleep_for(10 * KEY_REPEAT);
        session.let_go();
    }
    ASSERT_TRUE(session.typed_in_full());
    ASSERT_NO_FATAL_FAILURE(expect_still_waiting(session));
    for (const auto& text : GetParam().shown) {
        EXPECT_NE(session.all_shown().find(text), std::string::npos) << "never shown: " << support::visible(text);
    }
    press_a_key_and_expect_the_end(session);
}

// A line of this length is longer than the terminal holds of one line.
const std::string LONG_LINE = std::string(8191, 'w') + "\n";

INSTANTIATE_TEST_SUITE_P(
    Terminal, TypedAheadOfTheWait,
    testing::Values(TypedAhead{"AKeyAfterTheLastAnswer",
                               answers::session({answers::ONE_PERSON}) + "5\n",
                               REPORT_OF_ONE_GROUP,
                               {REPORT_OF_ONE_GROUP}},
                    TypedAhead{"APasteWithACommandAfterTheEnd", answers::END + "echo hello\n", REPORT_OF_NOBODY},
                    // One group more than the table holds.
                    TypedAhead{"APasteLongerThanTheTable",
                               answers::lines(answers::alike(answers::ONE_PERSON, expected::TABLE_SIZE + 1)),
                               REPORT_OF_ONE_GROUP,
                               {on_terminal(expected::FULL), REPORT_OF_ONE_GROUP}},
                    TypedAhead{"AnUnfinishedLine", answers::END + "abc", REPORT_OF_NOBODY},
                    // Some 58 KB: many times what the input queue holds.
                    TypedAhead{"APasteLargerThanTheInputQueue", answers::END + support::repeated("echo hello\n", 5300),
                               REPORT_OF_NOBODY},
                    // With no line end it is no whole line while the terminal is in line mode.
                    TypedAhead{"APasteWithoutALineEnd", answers::END + std::string(60'000, 'p'), REPORT_OF_NOBODY},
                    TypedAhead{"LongLines", answers::END + support::repeated(LONG_LINE, 7), REPORT_OF_NOBODY},
                    TypedAhead{"AKeyHeldAcrossTheReport", answers::END + "h", REPORT_OF_NOBODY, {}, "h"},
                    TypedAhead{"EnterHeldAcrossTheReport", answers::END + "\n", REPORT_OF_NOBODY, {}, "\n"}),
    [](const auto& test) { return test.param.name; });

struct KeyPress {
    const char* name;
    std::string bytes;
    // The time between two bytes: a few milliseconds for one key sent over a
    // slow link, none for a paste.
    std::chrono::milliseconds gap;
    // Typed half a second after the key: a command for the shell, which the
    // wait must leave alone.
    std::string typed_later{};
};

class KeyWait : public testing::TestWithParam<KeyPress> {};

// Answers from a file: the dialogue runs through at once, and the key is
// still read from the terminal. The whole key is consumed, and whatever came
// with it: nothing is left for the shell.
TEST_P(KeyWait, ConsumesTheKeyAndWhatComesWithIt)
{
    TerminalSession session({.answers_from_file = answers::session({answers::ONE_PERSON})});
    ASSERT_NO_FATAL_FAILURE(reach_the_key_wait(session, REPORT_OF_ONE_GROUP));

    for (const char byte : GetParam().bytes) {
        ASSERT_NO_FATAL_FAILURE(session.type(std::string_view(&byte, 1)));
        std::this_thread::sleep_for(GetParam().gap);
    }
    if (!GetParam().typed_later.empty()) {
        std::this_thread::sleep_for(500ms);
        ASSERT_NO_FATAL_FAILURE(session.type(GetParam().typed_later));
    }
    ASSERT_NO_FATAL_FAILURE(expect_exit(session.wait_for_exit()));
    expect_same_settings(session.settings(), session.original_settings());
    EXPECT_EQ(session.unread_input(), GetParam().typed_later);
}

constexpr auto SPLIT = 15ms;
constexpr auto TOGETHER = 0ms;

INSTANTIATE_TEST_SUITE_P(
    Terminal, KeyWait,
    testing::Values(
        KeyPress{"Letter", "x", SPLIT}, KeyPress{"Enter", "\r", SPLIT}, KeyPress{"CtrlC", "\x03", SPLIT},
        KeyPress{"CtrlZ", "\x1a", SPLIT}, KeyPress{"CtrlS", "\x13", SPLIT}, KeyPress{"CtrlBackslash", "\x1c", SPLIT},
        KeyPress{"Escape", "\x1b", SPLIT}, KeyPress{"DoubledEscape", "\x1b\x1b", SPLIT},
        KeyPress{"ArrowUp", "\x1b[A", SPLIT}, KeyPress{"F1", "\x1bOP", SPLIT}, KeyPress{"F5", "\x1b[15~", SPLIT},
        KeyPress{"ShiftF5", "\x1b[15;2~", SPLIT}, KeyPress{"AltX", "\x1bx", SPLIT},
        KeyPress{"MouseReport", "\x1b[<0;12;5M\x1b[<0;12;5m", SPLIT}, KeyPress{"AccentedLetter", "\xc3\xa8", SPLIT},
        KeyPress{"EuroSign", "\xe2\x82\xac", SPLIT}, KeyPress{"Emoji", "\xf0\x9f\x98\x80", SPLIT},
        KeyPress{"JoinedEmoji", "\xf0\x9f\x91\xa9\xe2\x80\x8d\xf0\x9f\x92\xbb", SPLIT},
        KeyPress{"LetterWithCombiningAccent", "e\xcc\x81", SPLIT}, KeyPress{"InvalidLeadByte", "\xc1\x81", SPLIT},
        KeyPress{"TwoLettersTypedTogether", "xy", TOGETHER}, KeyPress{"Paste", "echo hello\nls\n", TOGETHER},
        KeyPress{"BracketedPaste", "\x1b[200~echo hello\nls\n\x1b[201~", TOGETHER},
        KeyPress{"ACommandTypedLater", "x", SPLIT, "ls\n"}),
    [](const auto& test) { return test.param.name; });

// Answers typed at the terminal, and nothing after the last: the first key
// after the report ends the wait, however soon it comes.
TEST(Terminal, AKeyAtOnceAfterTheReportEndsTheWait)
{
    TerminalSession session;
    session.read_until(GROUP_SIZE_PROMPT);
    ASSERT_NO_FATAL_FAILURE(session.type(answers::END));
    ASSERT_NO_FATAL_FAILURE(reach_the_key_wait(session, REPORT_OF_NOBODY));
    press_a_key_and_expect_the_end(session);
}

// Stopped from outside just after the key, while what may come with it is
// awaited, then continued: the end is not put off.
TEST(Terminal, StoppedJustAfterTheKeyItStillEnds)
{
    TerminalSession session({.answers_from_file = answers::END});
    ASSERT_NO_FATAL_FAILURE(reach_the_key_wait(session, REPORT_OF_NOBODY));
    session.type("k");
    std::this_thread::sleep_for(20ms);
    ASSERT_EQ(kill(session.pid(), SIGSTOP), 0);
    ASSERT_EQ(session.wait_for_stop(), SIGSTOP);
    std::this_thread::sleep_for(300ms);
    ASSERT_EQ(kill(session.pid(), SIGCONT), 0);
    const auto continued = support::Clock::now();
    ASSERT_NO_FATAL_FAILURE(expect_exit(session.wait_for_exit()));
    EXPECT_LT(support::Clock::now() - continued, std::chrono::seconds(1));
    expect_same_settings(session.settings(), session.original_settings());
}

// What comes with the key is awaited for the quiet time by sleeping to its
// very end: with no signal to answer meanwhile, no poll is left with no time
// to wait (the program traced, which slows each poll, makes a spin through
// the end of the quiet time show as one such poll or more).
TEST(Terminal, TheQuietTimeAfterTheKeyIsSleptThrough)
{
#ifndef __linux__
    GTEST_SKIP() << "the polls are watched with Linux's ptrace, which this system has not";
#else
#ifdef SURVEY_SANITIZED
    GTEST_SKIP() << "the leak checker traces the program itself as it ends, which a program traced already fails";
#endif
    TerminalSession session({.answers_from_file = answers::END});
    ASSERT_NO_FATAL_FAILURE(reach_the_key_wait(session, REPORT_OF_NOBODY));
    terminal::PollTrace trace(session.pid());
    if (!trace.attached()) {
        GTEST_SKIP() << "this system lets no test trace the program";
    }
    session.type("k");
    ASSERT_NO_FATAL_FAILURE(expect_exit(session.wait_for_exit()));
    const auto polls = trace.polls();
    EXPECT_TRUE(std::any_of(
        polls.begin(), polls.end(),
        [](const auto& timeout) { return timeout && timeout->count() > 0 && *timeout <= expected::QUIET_TIME; }))
        << "no poll for what is left of the quiet time among " << polls.size();
    EXPECT_EQ(terminal::polls_without_a_wait(polls), 0) << "of " << polls.size() << " polls";
    EXPECT_LE(polls.size(), 6U);
#endif
}

// What comes within the quiet time after the key is the key's, so the wait
// cannot end sooner than that after it (a slow key's rest would then reach
// the shell); nor much later, as the operator waits for the prompt.
TEST(Terminal, TheWaitEndsTheQuietTimeAfterTheKey)
{
    TerminalSession session({.answers_from_file = answers::END});
    ASSERT_NO_FATAL_FAILURE(reach_the_key_wait(session, REPORT_OF_NOBODY));
    const auto typed = support::Clock::now();
    session.type("k");
    ASSERT_NO_FATAL_FAILURE(expect_exit(session.wait_for_exit()));
    const auto took = support::Clock::now() - typed;
    EXPECT_GE(took, expected::QUIET_TIME);
    EXPECT_LT(took, 2 * expected::QUIET_TIME);
}

struct FoundSettings {
    const char* name;
    SessionOptions options;
};

class WaitSettings : public testing::TestWithParam<FoundSettings> {};

// During the wait the terminal has the settings found with only what a read
// of single keys needs changed: no line mode, no echo, no signal keys, no
// extended keys, no flow control, and a read that answers each byte with no
// timeout, whatever the terminal was found with (a read that answers with
// nothing would end a shell that kept these settings after a stop). Every
// other field stays as found.
TEST_P(WaitSettings, AreTheSettingsFoundWithOnlyWhatSingleKeysNeed)
{
    auto options = GetParam().options;
    options.answers_from_file = answers::END;
    TerminalSession session(options);
    ASSERT_NO_FATAL_FAILURE(reach_the_key_wait(session, REPORT_OF_NOBODY));
    termios single_keys = session.original_settings();
    single_keys.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG | IEXTEN);
    single_keys.c_iflag &= ~static_cast<tcflag_t>(IXON);
    single_keys.c_cc[VMIN] = 1;
    single_keys.c_cc[VTIME] = 0;
    expect_same_settings(session.settings(), single_keys);
    press_a_key_and_expect_the_end(session);
}

INSTANTIATE_TEST_SUITE_P(Terminal, WaitSettings,
                         testing::Values(FoundSettings{"AsATerminalStarts", {}},
                                         FoundSettings{"FoundWithMinZero", {.minimum_bytes = 0}},
                                         FoundSettings{"FoundWaitingForFourBytes", {.minimum_bytes = 4}},
                                         FoundSettings{"FoundWithReadsTimingOut", {.reads_time_out = true}},
                                         FoundSettings{"FoundWithoutFlowControl", {.without_flow_control = true}}),
                         [](const auto& test) { return test.param.name; });

class FatalSignal : public testing::TestWithParam<int> {};

TEST_P(FatalSignal, DuringTheWaitRestoresTheTerminalBeforeEnding)
{
    if (support::emulator_keeps(GetParam())) {
        GTEST_SKIP() << "the emulator keeps signal " << GetParam() << " for itself";
    }
    TerminalSession session({.answers_from_file = answers::END});
    ASSERT_NO_FATAL_FAILURE(reach_the_key_wait(session, REPORT_OF_NOBODY));

    ASSERT_EQ(kill(session.pid(), GetParam()), 0);
    ASSERT_NO_FATAL_FAILURE(expect_ended_by(session.wait_for_exit(), GetParam()));
    expect_same_settings(session.settings(), session.original_settings());
}

std::string signal_name(int signal_number)
{
#ifdef __linux__
    if (signal_number >= terminal::PROGRAMS_SIGRTMIN) {
        return signal_number == SIGRTMAX ? "RTMAX"
                                         : "RTMIN_" + std::to_string(signal_number - terminal::PROGRAMS_SIGRTMIN);
    }
#endif
#ifdef __GLIBC__
    return sigabbrev_np(signal_number);
#else
    return "Signal" + std::to_string(signal_number);
#endif
}

// The signals whose default action ends a process: on every system, then
// those that end it on Linux only (macOS and the BSDs ignore SIGIO), then
// real-time signals.
std::vector<int> ending_signals()
{
    std::vector<int> signals{SIGHUP,  SIGINT,  SIGQUIT, SIGTERM, SIGALRM, SIGUSR1, SIGUSR2, SIGPIPE, SIGVTALRM, SIGPROF,
                             SIGXCPU, SIGXFSZ, SIGABRT, SIGSEGV, SIGBUS,  SIGFPE,  SIGILL,  SIGSYS,  SIGTRAP};
#ifdef __linux__
    signals.insert(signals.end(),
                   {SIGSTKFLT, SIGIO, SIGPWR, terminal::PROGRAMS_SIGRTMIN, terminal::PROGRAMS_SIGRTMIN + 5, SIGRTMAX});
#endif
    return signals;
}

INSTANTIATE_TEST_SUITE_P(Terminal, FatalSignal, testing::ValuesIn(ending_signals()),
                         [](const auto& test) { return signal_name(test.param); });

struct HeldKey {
    const char* name;
    int stop_signal;
    // Held already from before the report, so that the wait is stopped
    // while it drops the repeats, rather than while it waits for the key.
    bool held_before_the_stop;
    // Let go before the program is brought forward: only its repeats
    // queued meanwhile are left of it.
    bool let_go_before_brought_forward = false;
};

class KeyHeldWhileBroughtForward : public testing::TestWithParam<HeldKey> {};

// A key held down while the program is stopped, and still while it is
// brought forward (the Enter of `fg`, held), was typed ahead of the wait
// that goes on: it is dropped until the operator lets it go, and only the
// next key ends the wait; so also when it was held from before the report
// and the stop comes while its repeats are dropped. Let go before, its
// repeats queued meanwhile are dropped, and the next key ends the wait.
TEST_P(KeyHeldWhileBroughtForward, IsNoKey)
{
    TerminalSession session;
    session.read_until(GROUP_SIZE_PROMPT);
    ASSERT_NO_FATAL_FAILURE(session.type(answers::END));
    if (GetParam().held_before_the_stop) {
        session.hold_key("h", KEY_REPEAT);
    }
    ASSERT_NO_FATAL_FAILURE(reach_the_key_wait(session, REPORT_OF_NOBODY));
    ASSERT_NO_FATAL_FAILURE(stop_and_take_back(session, GetParam().stop_signal));
    if (!GetParam().held_before_the_stop) {
        session.hold_key("h", KEY_REPEAT);
    }
    std::this_thread::sleep_for(5 * KEY_REPEAT);
    if (GetParam().let_go_before_brought_forward) {
        session.let_go();
    }
    ASSERT_NO_FATAL_FAILURE(session.bring_to_foreground());
    ASSERT_TRUE(session.wait_for_key_mode());
    std::this_thread::sleep_for(10 * KEY_REPEAT);
    session.let_go();
    ASSERT_NO_FATAL_FAILURE(expect_still_waiting(session));
    press_a_key_and_expect_the_end(session);
}

INSTANTIATE_TEST_SUITE_P(Terminal, KeyHeldWhileBroughtForward,
                         testing::Values(HeldKey{"StopAsked", SIGTSTP, false},
                                         HeldKey{"StoppedUncaught", SIGSTOP, false},
                                         HeldKey{"HeldAcrossTheReportStopAsked", SIGTSTP, true},
                                         HeldKey{"HeldAcrossTheReportStoppedUncaught", SIGSTOP, true},
                                         HeldKey{"LetGoBeforeBroughtForward", SIGTSTP, false, true}),
                         [](const auto& test) { return test.param.name; });

class CLibrarySignal : public testing::TestWithParam<int> {};

// Told by the build: whether the program's signal mask can hold those
// signals off at all.
constexpr bool MASK_HOLDS_LIBRARY_SIGNALS = SURVEY_MASK_HOLDS_LIBRARY_SIGNALS;

// The signals numbered below the program's SIGRTMIN, which its C library
// keeps for itself and which take no handler: held off until the terminal
// is back, one of them then ends the program as it would have.
TEST_P(CLibrarySignal, DuringTheWaitEndsTheProgramOnceTheTerminalIsBack)
{
    if (support::emulator_keeps(GetParam())) {
        GTEST_SKIP() << "the emulator keeps signal " << GetParam() << " for itself";
    }
    if (!MASK_HOLDS_LIBRARY_SIGNALS) {
        GTEST_SKIP() << "the program's signal mask is the C library's, which leaves out the signals it keeps "
                        "for itself: nothing holds them off";
    }
    TerminalSession session({.answers_from_file = answers::END});
    ASSERT_NO_FATAL_FAILURE(reach_the_key_wait(session, REPORT_OF_NOBODY));
    const termios keys = session.settings();

    ASSERT_EQ(kill(session.pid(), GetParam()), 0);
    ASSERT_NO_FATAL_FAILURE(expect_still_waiting(session));
    expect_same_settings(session.settings(), keys);
    session.type("k");
    ASSERT_NO_FATAL_FAILURE(expect_ended_by(session.wait_for_exit(), GetParam()));
    expect_same_settings(session.settings(), session.original_settings());
    EXPECT_EQ(session.unread_input(), "");
}

INSTANTIATE_TEST_SUITE_P(Terminal, CLibrarySignal,
                         testing::Range(terminal::FIRST_REAL_TIME_SIGNAL, terminal::PROGRAMS_SIGRTMIN),
                         [](const auto& test) { return "Signal" + std::to_string(test.param); });

struct FoundSignals {
    const char* name;
    std::vector<int> ignored;
    std::vector<int> blocked;
    // Sent during the wait, beside those found ignored or blocked.
    std::vector<int> others{};
};

class SignalsAsFound : public testing::TestWithParam<FoundSignals> {};

// As by nohup, or a parent that blocks them, and those ignored by default: a
// signal sent during the wait ends nothing and leaves the terminal waiting
// for a key, and one key still ends the wait with status 0.
TEST_P(SignalsAsFound, StaySoDuringTheWait)
{
    TerminalSession session({.answers_from_file = answers::END,
                             .ignored_signals = GetParam().ignored,
                             .blocked_signals = GetParam().blocked});
    ASSERT_NO_FATAL_FAILURE(reach_the_key_wait(session, REPORT_OF_NOBODY));
    const termios keys = session.settings();

    for (const auto& signals : {GetParam().ignored, GetParam().blocked, GetParam().others}) {
        for (const int signal_number : signals) {
            ASSERT_EQ(kill(session.pid(), signal_number), 0);
        }
    }
    ASSERT_NO_FATAL_FAILURE(expect_still_waiting(session));
    expect_same_settings(session.settings(), keys);
    press_a_key_and_expect_the_end(session);
}

// Standard output and standard error ignore the two write signals for a
// time; each one found ignored alone must be so again for the wait.
INSTANTIATE_TEST_SUITE_P(Terminal, SignalsAsFound,
                         testing::Values(FoundSignals{"Ignored", {SIGINT, SIGQUIT}, {}},
                                         FoundSignals{"Blocked", {}, {SIGTERM, SIGINT}},
                                         FoundSignals{"BrokenPipeIgnoredAlone", {SIGPIPE}, {}},
                                         FoundSignals{"FileTooLargeIgnoredAlone", {SIGXFSZ}, {}},
                                         FoundSignals{"IgnoredByDefault", {}, {}, {SIGWINCH, SIGCHLD, SIGURG}}),
                         [](const auto& test) { return test.param.name; });

struct StopAndContinue {
    const char* name;
    int stop_signal;
    bool continued_in_background;
};

class JobControl : public testing::TestWithParam<StopAndContinue> {};

// Stopped from outside during the wait, as by `kill -TSTP`, `kill -TTIN`,
// `kill -TTOU` or `kill -STOP`, then continued, in the background first
// (`bg`) or straight in the foreground (`fg`); and the same again, as the
// second stop must give the terminal back too. A stop that can be caught
// gives the terminal back before it stops.
TEST_P(JobControl, AStoppedWaitGoesOnOnlyInTheForeground)
{
    TerminalSession session({.answers_from_file = answers::END});
    ASSERT_NO_FATAL_FAILURE(reach_the_key_wait(session, REPORT_OF_NOBODY));

    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE("stop " + std::to_string(round));
        ASSERT_EQ(kill(session.pid(), GetParam().stop_signal), 0);
        ASSERT_EQ(session.wait_for_stop(), GetParam().stop_signal);
        if (GetParam().stop_signal != SIGSTOP) {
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
    }
    press_a_key_and_expect_the_end(session);
}

INSTANTIATE_TEST_SUITE_P(Terminal, JobControl,
                         testing::Values(StopAndContinue{"StopAskedThenForeground", SIGTSTP, false},
                                         StopAndContinue{"StopAskedThenBackground", SIGTSTP, true},
                                         StopAndContinue{"TerminalInputStopThenForeground", SIGTTIN, false},
                                         StopAndContinue{"TerminalInputStopThenBackground", SIGTTIN, true},
                                         StopAndContinue{"TerminalOutputStopThenForeground", SIGTTOU, false},
                                         StopAndContinue{"TerminalOutputStopThenBackground", SIGTTOU, true},
                                         StopAndContinue{"StoppedThenForeground", SIGSTOP, false},
                                         StopAndContinue{"StoppedThenBackground", SIGSTOP, true}),
                         [](const auto& test) { return test.param.name; });

// What the shell leaves on the terminal while the program is stopped, made
// from the settings found at the start and those on the terminal at the stop.
using SettingsChange = termios (*)(const termios& found, const termios& at_the_stop);

// The operator's `stty erase ^W`.
termios erase_changed(const termios& found, const termios& /*at_the_stop*/)
{
    termios changed = found;
    changed.c_cc[VERASE] = 0x17;
    return changed;
}

// The settings of the shell's own line editor.
termios line_editor_set(const termios& found, const termios& /*at_the_stop*/)
{
    return line_editor_settings(found);
}

// One field of those at the stop changed, and nothing else: bits of `field`
// set and cleared.
template <tcflag_t termios::*field, tcflag_t set, tcflag_t cleared>
termios one_field_changed(const termios& /*found*/, const termios& at_the_stop)
{
    termios changed = at_the_stop;
    changed.*field = (changed.*field | set) & ~cleared;
    return changed;
}

// The erase character of those at the stop changed, and nothing else.
termios erase_changed_alone(const termios& /*found*/, const termios& at_the_stop)
{
    return erase_changed(at_the_stop, at_the_stop);
}

struct ChangedWhileStopped {
    const char* name;
    int stop_signal;
    SettingsChange change;
    // Sent while the program is stopped; it then ends the program.
    std::optional<int> ending_signal;
    // Continued by `fg`, or else where it is, in the background.
    bool brought_forward;
    bool without_flow_control = false;
};

class WhileStopped : public testing::TestWithParam<ChangedWhileStopped> {};

// While the program is stopped the terminal is the shell's, and so are the
// settings set there meanwhile: they are the ones left at the end, after a
// key, or after a signal that ends the program once it runs again.
TEST_P(WhileStopped, TheSettingsChangedAtTheShellAreTheOnesLeft)
{
    const auto& change = GetParam();
    TerminalSession session({.answers_from_file = answers::END, .without_flow_control = change.without_flow_control});
    ASSERT_NO_FATAL_FAILURE(reach_the_key_wait(session, REPORT_OF_NOBODY));
    ASSERT_NO_FATAL_FAILURE(stop_and_take_back(session, change.stop_signal));
    const termios changed = change.change(session.original_settings(), session.settings());
    session.set_settings(changed);

    if (change.ending_signal) {
        ASSERT_EQ(kill(session.pid(), *change.ending_signal), 0);
    }
    if (change.brought_forward) {
        ASSERT_NO_FATAL_FAILURE(session.bring_to_foreground(changed));
    } else {
        ASSERT_EQ(kill(session.pid(), SIGCONT), 0);
    }
    if (change.ending_signal) {
        ASSERT_NO_FATAL_FAILURE(expect_ended_by(session.wait_for_exit(), *change.ending_signal));
    } else {
        ASSERT_TRUE(session.wait_for_key_mode());
        session.type("k");
        ASSERT_NO_FATAL_FAILURE(expect_exit(session.wait_for_exit()));
    }
    expect_same_settings(session.settings(), changed);
}

constexpr SettingsChange LINE_EDITOR = line_editor_set;
constexpr SettingsChange ERASE_CHANGED = erase_changed;
constexpr bool FOREGROUND = true;
constexpr bool BACKGROUND = false;

INSTANTIATE_TEST_SUITE_P(
    Terminal, WhileStopped,
    testing::Values(
        ChangedWhileStopped{"ThenAKey", SIGTSTP, ERASE_CHANGED, std::nullopt, FOREGROUND},
        ChangedWhileStopped{"ThenAKeyWithoutFlowControl", SIGTSTP, ERASE_CHANGED, std::nullopt, FOREGROUND, true},
        ChangedWhileStopped{"ThenTerminated", SIGTSTP, ERASE_CHANGED, SIGTERM, FOREGROUND},
        ChangedWhileStopped{"ThenHungUp", SIGTSTP, ERASE_CHANGED, SIGHUP, FOREGROUND},
        ChangedWhileStopped{"ThenTerminatedWithoutFlowControl", SIGTSTP, ERASE_CHANGED, SIGTERM, FOREGROUND, true},
        ChangedWhileStopped{"StoppedUncaughtThenTerminated", SIGSTOP, ERASE_CHANGED, SIGTERM, FOREGROUND},
        ChangedWhileStopped{"StoppedUncaughtThenTerminatedInTheBackground", SIGSTOP, LINE_EDITOR, SIGTERM, BACKGROUND},
        // After an uncaught stop the terminal has the wait's settings; the shell changes one of their
        // fields only, setting a bit or clearing one, and that is still a change to keep.
        ChangedWhileStopped{"StoppedUncaughtInputFlagSet", SIGSTOP, one_field_changed<&termios::c_iflag, IXANY, 0>,
                            SIGTERM, FOREGROUND},
        ChangedWhileStopped{"StoppedUncaughtInputFlagCleared", SIGSTOP, one_field_changed<&termios::c_iflag, 0, ICRNL>,
                            SIGTERM, FOREGROUND},
        ChangedWhileStopped{"StoppedUncaughtOutputFlagSet", SIGSTOP, one_field_changed<&termios::c_oflag, ONOCR, 0>,
                            SIGTERM, FOREGROUND},
        ChangedWhileStopped{"StoppedUncaughtOutputFlagCleared", SIGSTOP, one_field_changed<&termios::c_oflag, 0, OPOST>,
                            SIGTERM, FOREGROUND},
        ChangedWhileStopped{"StoppedUncaughtControlFlagSet", SIGSTOP, one_field_changed<&termios::c_cflag, CSTOPB, 0>,
                            SIGTERM, FOREGROUND},
        // `stty 19200`: of the speed's bits, one cleared (a pseudo-terminal refuses `cs7`).
        ChangedWhileStopped{"StoppedUncaughtControlFlagCleared", SIGSTOP,
                            one_field_changed<&termios::c_cflag, 0, B38400 & ~B19200>, SIGTERM, FOREGROUND},
        ChangedWhileStopped{"StoppedUncaughtLocalFlagSet", SIGSTOP, one_field_changed<&termios::c_lflag, NOFLSH, 0>,
                            SIGTERM, FOREGROUND},
        ChangedWhileStopped{"StoppedUncaughtLocalFlagCleared", SIGSTOP,
                            one_field_changed<&termios::c_lflag, 0, ECHOCTL>, SIGTERM, FOREGROUND},
        ChangedWhileStopped{"StoppedUncaughtEraseCharacterChanged", SIGSTOP, erase_changed_alone, SIGTERM, FOREGROUND}),
    [](const auto& test) { return test.param.name; });

struct ForegroundLost {
    const char* name;
    bool shell_sets_its_own;
    // Typed for the shell at once, before the program can notice the loss.
    std::string typed{};
    bool without_flow_control = false;
    // The terminal goes to another job of the shell's, whose process group id
    // is higher than the program's, rather than to the shell.
    bool to_another_job = false;
};

class LostForeground : public testing::TestWithParam<ForegroundLost> {};

// The shell takes the terminal back with no signal to the program. Within a
// moment the terminal has the settings found again, unless the shell has set
// its own, which stay; what the operator types then is the shell's. The
// program then waits, stopped, to be brought forward, and brought forward it
// waits for its key.
TEST_P(LostForeground, GivesTheTerminalBackAndWaitsToBeBroughtForward)
{
    const auto& lost = GetParam();
    TerminalSession session({.answers_from_file = answers::END,
                             .with_another_job = lost.to_another_job,
                             .without_flow_control = lost.without_flow_control});
    ASSERT_NO_FATAL_FAILURE(reach_the_key_wait(session, REPORT_OF_NOBODY));

    const auto taken_away = support::Clock::now();
    if (lost.to_another_job) {
        ASSERT_NO_FATAL_FAILURE(session.give_terminal_to_another_job());
    } else {
        ASSERT_NO_FATAL_FAILURE(session.take_back_terminal());
    }
    ASSERT_NO_FATAL_FAILURE(session.type(lost.typed));
    const termios shells =
        lost.shell_sets_its_own ? line_editor_settings(session.original_settings()) : session.original_settings();
    if (lost.shell_sets_its_own) {
        session.set_settings(shells);
    }
    EXPECT_EQ(session.wait_for_stop(), SIGTTOU);
    EXPECT_LT(support::Clock::now() - taken_away, std::chrono::seconds(2));
    expect_same_settings(session.settings(), shells);
    EXPECT_EQ(session.unread_input(), lost.typed);

    ASSERT_NO_FATAL_FAILURE(session.bring_to_foreground());
    ASSERT_TRUE(session.wait_for_key_mode());
    press_a_key_and_expect_the_end(session);
}

INSTANTIATE_TEST_SUITE_P(Terminal, LostForeground,
                         testing::Values(ForegroundLost{"ShellSetsNone", false},
                                         ForegroundLost{"ShellSetsItsOwn", true},
                                         ForegroundLost{"ShellSetsItsOwnWithoutFlowControl", true, "", true},
                                         ForegroundLost{"ALineTypedAtOnce", false, "ls\n"},
                                         ForegroundLost{"ToAJobWithAHigherProcessGroupId", false, "", false, true}),
                         [](const auto& test) { return test.param.name; });

// `sh -c 'survey < answers & sleep 1'` at an interactive shell: the script
// ends, its shell takes the terminal back, and nothing can bring the
// program forward again. It gives the terminal back and ends.
TEST(Terminal, StartedByAScriptThatEndsItGivesTheTerminalBackAndEnds)
{
    const SessionOptions options{.answers_from_file = answers::session({answers::ONE_PERSON}),
                                 .started_by_a_script = true};
    if (orphans_unavailable(options)) {
        GTEST_SKIP() << NO_ORPHANS;
    }
    TerminalSession session(options);
    session.read_until(REPORT_OF_ONE_GROUP);
    const auto reported = support::Clock::now();
    ASSERT_NO_FATAL_FAILURE(expect_exit(session.wait_for_exit()));
    EXPECT_LT(support::Clock::now() - reported, std::chrono::seconds(2));
    expect_same_settings(session.settings(), session.original_settings());
}

struct StartedSo {
    const char* name;
    SessionOptions options;
    // Sent during the wait: none of them ends it.
    std::vector<int> signals{};
    int exit_code = 0;
};

class OneKey : public testing::TestWithParam<StartedSo> {};

// However the program was started, and whatever of the signals below comes
// during the wait, the wait goes on, in key mode and without using the
// processor, until one key ends it; the terminal is then left as found.
TEST_P(OneKey, EndsTheWait)
{
    if (orphans_unavailable(GetParam().options)) {
        GTEST_SKIP() << NO_ORPHANS;
    }
    TerminalSession session(GetParam().options);
    ASSERT_NO_FATAL_FAILURE(reach_the_key_wait(session, REPORT_OF_NOBODY));
    for (const int signal_number : GetParam().signals) {
        ASSERT_EQ(kill(session.pid(), signal_number), 0);
    }
    ASSERT_NO_FATAL_FAILURE(expect_still_waiting(session));
    ASSERT_TRUE(session.wait_for_key_mode());
    press_a_key_and_expect_the_end(session, GetParam().exit_code);
}

INSTANTIATE_TEST_SUITE_P(
    Terminal, OneKey,
    testing::Values(
        // As `make run` or a script starts it: in its parent's process
        // group, which has the foreground.
        StartedSo{"InItsParentsProcessGroup", {.answers_from_file = answers::END, .own_process_group = false}},
        // Only one of the two signals that an asynchronous list starts with
        // ignored: no such list.
        StartedSo{"InItsParentsProcessGroupWithInterruptsIgnored",
                  {.answers_from_file = answers::END, .ignored_signals = {SIGINT}, .own_process_group = false}},
        StartedSo{"InItsParentsProcessGroupWithQuitIgnored",
                  {.answers_from_file = answers::END, .ignored_signals = {SIGQUIT}, .own_process_group = false}},
        // `stty min 4`: the setting stays.
        StartedSo{"OnATerminalFoundWaitingForFourBytes", {.answers_from_file = answers::END, .minimum_bytes = 4}},
        // `survey <&-`: the terminal opened for the wait may be descriptor
        // 0. The input that could not be read makes the run fail.
        StartedSo{"WithStandardInputClosed", {.standard_input_closed = true}, {}, 1},
        // SIGCONT with no stop before it, as `kill -CONT` or a shell's `fg`
        // on a job that runs: the wait's own settings are never taken for
        // those found.
        StartedSo{"AfterAContinueWithoutAStop", {.answers_from_file = answers::END}, {SIGCONT, SIGCONT}},
        // An orphaned process group in the foreground: the kernel discards
        // a stop sent to it.
        StartedSo{"InAnOrphanedJobInTheForegroundAfterADiscardedStop",
                  {.answers_from_file = answers::END, .orphaned = true},
                  {SIGTSTP}}),
    [](const auto& test) { return test.param.name; });

// A wait that polled the terminal even once would take the foreground
// check's quarter of a second before it noticed that it has to end.
constexpr auto AT_ONCE = 200ms;

struct StopInTheBackground {
    const char* name;
    int stop_signal;
    // What the shell leaves on the terminal meanwhile: the settings of its
    // line editor, or none of its own (dash and busybox ash after an
    // uncaught stop), when the terminal keeps the settings the stop left.
    bool shell_sets_its_own;
};

class ContinuedInTheBackground : public testing::TestWithParam<StopInTheBackground> {};

class EndOfFileKey : public testing::TestWithParam<FoundSettings> {};

// Ctrl-D at the question after the last group, at a terminal in line mode,
// ends the entry: the report follows and the key wait. So also where the
// terminal was left with `min 0` (by a program that put back only `icanon`),
// which line mode does not use: there a read that returns nothing is still
// the end of the input.
TEST_P(EndOfFileKey, AtTheQuestionEndsTheEntry)
{
    TerminalSession session(GetParam().options);
    for (const auto& [prompt, answer] : expected::asked(answers::ONE_PERSON)) {
        session.read_until(prompt);
        ASSERT_NO_FATAL_FAILURE(session.type(answer));
    }
    session.read_until(GROUP_SIZE_PROMPT);
    ASSERT_NO_FATAL_FAILURE(session.type(std::string(1, static_cast<char>(session.settings().c_cc[VEOF]))));
    EXPECT_TRUE(session.read_until(last_line(REPORT_OF_ONE_GROUP)).ends_with(REPORT_OF_ONE_GROUP));
    ASSERT_TRUE(session.wait_for_key_mode());
    press_a_key_and_expect_the_end(session);
}

INSTANTIATE_TEST_SUITE_P(Terminal, EndOfFileKey,
                         testing::Values(FoundSettings{"InLineMode", {}},
                                         FoundSettings{"InLineModeWithMinZero", {.minimum_bytes = 0}}),
                         [](const auto& test) { return test.param.name; });

// `stty -icanon min 0 time 1`: a read that has timed out with nothing typed
// is no end of the input. Answers typed after pauses longer than that time
// are still the entry's, and nothing of them is left for the shell.
TEST(Terminal, ATerminalWhoseReadsTimeOutStillTakesAnswersTypedAfterAPause)
{
    TerminalSession session({.reads_time_out = true});
    auto steps = expected::asked(answers::ONE_PERSON);
    steps.emplace_back(GROUP_SIZE_PROMPT, answers::END);
    for (const auto& [prompt, answer] : steps) {
        session.read_until(prompt);
        std::this_thread::sleep_for(300ms);
        ASSERT_NO_FATAL_FAILURE(session.type(answer));
    }
    EXPECT_TRUE(session.read_until(last_line(REPORT_OF_ONE_GROUP)).ends_with(REPORT_OF_ONE_GROUP));
    ASSERT_TRUE(session.wait_for_key_mode());
    press_a_key_and_expect_the_end(session);
}

// There the end of the input is a hang-up, which ends the entry (with
// hang-ups ignored, as under nohup): the report then cannot be written.
TEST(Terminal, ATerminalWhoseReadsTimeOutEndsTheEntryOnAHangUp)
{
    TerminalSession session({.ignored_signals = {SIGHUP}, .reads_time_out = true});
    session.read_until(GROUP_SIZE_PROMPT);
    session.hang_up();
    ASSERT_NO_FATAL_FAILURE(expect_exit(session.wait_for_exit(), 1));
}

// Continued in the background where it cannot be stopped again: it ends at
// once, without taking the terminal, which it leaves with the settings
// found, or the shell's where the shell has set its own, after a stop that
// could be caught and one that could not alike.
TEST_P(ContinuedInTheBackground, WithTerminalStopsIgnoredItEndsWithTheSettingsFound)
{
    TerminalSession session({.answers_from_file = answers::END, .ignored_signals = {SIGTTOU}});
    ASSERT_NO_FATAL_FAILURE(reach_the_key_wait(session, REPORT_OF_NOBODY));
    ASSERT_NO_FATAL_FAILURE(stop_and_take_back(session, GetParam().stop_signal));
    const termios shells =
        GetParam().shell_sets_its_own ? line_editor_settings(session.original_settings()) : session.original_settings();
    if (GetParam().shell_sets_its_own) {
        session.set_settings(shells);
    }
    ASSERT_NO_FATAL_FAILURE(session.type("ls\n"));

    ASSERT_EQ(kill(session.pid(), SIGCONT), 0);
    const auto continued = support::Clock::now();
    ASSERT_NO_FATAL_FAILURE(expect_exit(session.wait_for_exit()));
    EXPECT_LT(support::Clock::now() - continued, AT_ONCE);
    expect_same_settings(session.settings(), shells);
    EXPECT_EQ(session.unread_input(), "ls\n");
}

INSTANTIATE_TEST_SUITE_P(Terminal, ContinuedInTheBackground,
                         testing::Values(StopInTheBackground{"StopAskedShellSetsItsOwn", SIGTSTP, true},
                                         StopInTheBackground{"StopAskedShellSetsNone", SIGTSTP, false},
                                         StopInTheBackground{"StoppedUncaughtShellSetsItsOwn", SIGSTOP, true},
                                         StopInTheBackground{"StoppedUncaughtShellSetsNone", SIGSTOP, false}),
                         [](const auto& test) { return test.param.name; });

// `survey < answers &`: the report is written, then the program stops before
// it touches the terminal; brought forward, it waits, and at the end puts back
// the settings of the foreground, not the shell's line-editor settings.
TEST(Terminal, StartedInTheBackgroundItWaitsToBeBroughtForward)
{
    TerminalSession session({.answers_from_file = answers::session({answers::ONE_PERSON}), .in_background = true});
    session.read_until(REPORT_OF_ONE_GROUP);
    const termios line_editor = session.settings();
    EXPECT_EQ(session.wait_for_stop(), SIGTTOU);
    expect_same_settings(session.settings(), line_editor);

    ASSERT_NO_FATAL_FAILURE(session.bring_to_foreground());
    ASSERT_TRUE(session.wait_for_key_mode());
    expect_still_waiting(session);
    press_a_key_and_expect_the_end(session);
}

struct Unstoppable {
    const char* name;
    SessionOptions options;
    // Typed for the shell meanwhile.
    std::string typed;
};

class InTheBackground : public testing::TestWithParam<Unstoppable> {};

// A background job that cannot be stopped, or be brought forward any more,
// must not touch the terminal of the foreground: it ends at once, as without
// a terminal, whether or not anything has been typed for the shell
// meanwhile, and what was typed for the shell stays for it.
TEST_P(InTheBackground, WhereNothingCanStopItItEndsAtOnce)
{
    auto options = GetParam().options;
    options.answers_from_file = answers::session({answers::ONE_PERSON});
    options.in_background = true;
    if (orphans_unavailable(options)) {
        GTEST_SKIP() << NO_ORPHANS;
    }
    TerminalSession session(options);
    const termios line_editor = session.settings();
    ASSERT_NO_FATAL_FAILURE(session.type(GetParam().typed));
    session.read_until(REPORT_OF_ONE_GROUP);
    const auto reported = support::Clock::now();
    ASSERT_NO_FATAL_FAILURE(expect_exit(session.wait_for_exit()));
    EXPECT_LT(support::Clock::now() - reported, AT_ONCE);
    expect_same_settings(session.settings(), line_editor);
    EXPECT_EQ(session.unread_input(), GetParam().typed) << "what was typed for the shell must stay for it";
}

INSTANTIATE_TEST_SUITE_P(
    Terminal, InTheBackground,
    testing::Values(Unstoppable{"WithTerminalStopsIgnored", {.ignored_signals = {SIGTTOU, SIGTTIN}}, "ls\n"},
                    Unstoppable{"WithTerminalStopsIgnoredAndNothingTyped", {.ignored_signals = {SIGTTOU, SIGTTIN}}, ""},
                    // `(survey < answers &)`
                    Unstoppable{"InAnOrphanedJob", {.orphaned = true}, "ls\n"}),
    [](const auto& test) { return test.param.name; });

// With something typed for the shell meanwhile, the program ends at once
// after the report given, as without a terminal: it leaves the terminal
// alone, with its settings as found and what was typed unread, for the
// shell.
void expect_the_end_at_once_with_the_terminal_alone(TerminalSession& session, const std::string& report)
{
    ASSERT_NO_FATAL_FAILURE(session.type("ls\n"));
    session.read_until(last_line(report));
    const auto reported = support::Clock::now();
    ASSERT_NO_FATAL_FAILURE(expect_exit(session.wait_for_exit()));
    EXPECT_LT(support::Clock::now() - reported, AT_ONCE);
    expect_same_settings(session.settings(), session.original_settings());
    EXPECT_EQ(session.unread_input(), "ls\n") << "what was typed for the shell must stay for it";
}

// No /dev/tty to open, as in a minimal container: as without a terminal,
// the program ends at once after the report, leaving the terminal alone.
TEST(Terminal, WithoutTheTerminalDeviceItEndsAtOnce)
{
    if (!terminal::can_hide_terminal_device()) {
        GTEST_SKIP() << "this system gives the test no mount namespace of its own";
    }
    TerminalSession session(
        {.answers_from_file = answers::on_one_line({answers::ONE_PERSON}), .without_terminal_device = true});
    expect_the_end_at_once_with_the_terminal_alone(session, REPORT_OF_ONE_GROUP);
}

// Told by the build: whether the program polls the terminal by pselect(),
// which takes no descriptor from FD_SETSIZE on.
constexpr bool POLLS_BY_SELECT = SURVEY_MASKED_POLL_BY_SELECT;

// Started with a thousand descriptors or so left open, the program opens the
// terminal past them. Polled by pselect(), such a terminal cannot be waited
// on: the program ends at once after the report, as without a terminal,
// leaving the terminal alone, and what was typed for the shell stays for
// it. Polled otherwise, the wait is as ever.
TEST(Terminal, WithTheTerminalOpenPastWhatSelectTakes)
{
    TerminalSession session({.answers_from_file = answers::session({answers::ONE_PERSON}),
                             .descriptors_inherited = FD_SETSIZE - (STDERR_FILENO + 1)});
    if (!POLLS_BY_SELECT) {
        ASSERT_NO_FATAL_FAILURE(reach_the_key_wait(session, REPORT_OF_ONE_GROUP));
        ASSERT_NO_FATAL_FAILURE(expect_still_waiting(session));
        press_a_key_and_expect_the_end(session);
        return;
    }
    expect_the_end_at_once_with_the_terminal_alone(session, REPORT_OF_ONE_GROUP);
}

class AsAnAsynchronousList : public testing::TestWithParam<StartedSo> {};

// A shell without job control starts an asynchronous list with SIGINT and
// SIGQUIT ignored, in its own process group: it keeps the terminal, or gives
// it to the shell that started it once it ends, and no key is the program's.
// The program ends at once after the report, as without a terminal, leaving
// the terminal alone: its settings as found, and what was typed for the
// shell left for it.
TEST_P(AsAnAsynchronousList, ItEndsAtOnceAndLeavesTheTerminalAlone)
{
    auto options = GetParam().options;
    options.answers_from_file = answers::session({answers::ONE_PERSON});
    options.ignored_signals = {SIGINT, SIGQUIT};
    if (orphans_unavailable(options)) {
        GTEST_SKIP() << NO_ORPHANS;
    }
    TerminalSession session(options);
    expect_the_end_at_once_with_the_terminal_alone(session, REPORT_OF_ONE_GROUP);
}

INSTANTIATE_TEST_SUITE_P(Terminal, AsAnAsynchronousList,
                         testing::Values(
                             // `sh -c 'survey < answers & sleep 1'`: the script may end first.
                             StartedSo{"OfAScript", {.started_by_a_script = true}},
                             // `sh -c 'survey < answers & wait'`, or `survey < answers &` after
                             // `set +m`: the shell keeps the foreground.
                             StartedSo{"OfAShellThatKeepsTheForeground", {.own_process_group = false}}),
                         [](const auto& test) { return test.param.name; });

class OnlyAnAnswer : public testing::TestWithParam<std::string> {};

// Help and the version are no survey: there is no key to wait for, and the
// terminal is left alone.
TEST_P(OnlyAnAnswer, EndsWithoutAKey)
{
    TerminalSession session({.arguments = {GetParam()}});
    ASSERT_NO_FATAL_FAILURE(expect_exit(session.wait_for_exit()));
    expect_same_settings(session.settings(), session.original_settings());
}

INSTANTIATE_TEST_SUITE_P(Terminal, OnlyAnAnswer, testing::Values("--help", "--version"),
                         [](const auto& test) { return test.param.substr(2); });

TEST(Terminal, WithStandardInputClosedAnEndingSignalStillRestores)
{
    TerminalSession session({.standard_input_closed = true});
    ASSERT_NO_FATAL_FAILURE(reach_the_key_wait(session, REPORT_OF_NOBODY));
    ASSERT_EQ(kill(session.pid(), SIGTERM), 0);
    ASSERT_NO_FATAL_FAILURE(expect_ended_by(session.wait_for_exit(), SIGTERM));
    expect_same_settings(session.settings(), session.original_settings());
}

TEST(Terminal, HangUpEndsTheWait)
{
    // With hang-ups ignored, as under nohup, the program must still notice
    // that its terminal is gone rather than wait forever.
    TerminalSession session({.answers_from_file = answers::END, .ignored_signals = {SIGHUP}});
    ASSERT_NO_FATAL_FAILURE(reach_the_key_wait(session, REPORT_OF_NOBODY));

    session.hang_up();
    expect_exit(session.wait_for_exit());
}

} // namespace
