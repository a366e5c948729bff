// The signal mask and the masked poll of the key wait, in the form this build
// has, checked against the system's own view of the mask and against the
// kernel; and the timeout's conversion at the limits of 32-bit and 64-bit
// seconds.

#include "console/signal_mask.h"
#include "console/wait_signals_posix.h"

#ifdef __linux__
#include "console/kernel_signal_set_linux.h"
#endif
#include "eventually.h"
#include "signal_test_support.h"

#include <gtest/gtest.h>

#include <array>
#include <initializer_list>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#ifdef __linux__
#include <sys/syscall.h>
#endif
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using console::change_blocked_signals;
using console::mask_of;
using console::poll_under_mask;
using console::SignalMask;
using namespace std::chrono_literals;

// Blocks signals and polls a pipe through the functions under test, then compares the outcome with
// what sigprocmask(), sigpending() and the kernel report, so that a fault in the code under test
// cannot hide itself. The fixtures share the process's one signal mask: the base saves and clears
// it, and the derived one adds a pending SIGUSR1 whose handler reports through a global. Signals
// that could end the process are tried in forked children, which answer by exit status. The
// conversions to kernel words and to timespec need no such state and run from tables of expected
// values.
bool blocked_for_the_system(int signal_number)
{
    sigset_t blocked;
    sigemptyset(&blocked);
    sigprocmask(SIG_BLOCK, nullptr, &blocked);
    return sigismember(&blocked, signal_number) == 1;
}

// Each test starts from nothing blocked and leaves the mask as it found it.
class SignalMaskTest : public testing::Test {
protected:
    // One call both clears the mask and hands back what was there, so there is no moment at which
    // the old mask could be lost.
    void SetUp() override { found = change_blocked_signals(SIG_SETMASK, SignalMask{}); }
    void TearDown() override { (void)change_blocked_signals(SIG_SETMASK, found); }

private:
    SignalMask found;
};

// The parameter is the number of the signal to block.
class BlockedSignal : public SignalMaskTest, public testing::WithParamInterface<int> {};

TEST_P(BlockedSignal, IsBlockedAloneAndUnblockedAgain)
{
    const int signal_number = GetParam();
    if (signal_test::emulator_drops(signal_number)) {
        GTEST_SKIP() << "the emulator has no host signal for signal " << signal_number;
    }
    // The call returns the mask from before the change, which SetUp() left empty.
    const SignalMask before = change_blocked_signals(SIG_BLOCK, mask_of(signal_number));
    EXPECT_EQ(before, SignalMask{});
    // Looks at the other signals too: a set filled one bit off would block a neighbour instead,
    // and checking the one signal alone would not say which.
    for (int other = 1; other <= console::last_signal(); ++other) {
        EXPECT_EQ(blocked_for_the_system(other), other == signal_number) << "signal " << other;
    }
    // The signal is still in the mask returned here, since that is the mask before the unblocking.
    EXPECT_EQ(change_blocked_signals(SIG_UNBLOCK, mask_of(signal_number)), mask_of(signal_number));
    EXPECT_FALSE(blocked_for_the_system(signal_number));
    // Blocking an empty set changes nothing, which makes it a way to read the current mask.
    EXPECT_EQ(change_blocked_signals(SIG_BLOCK, SignalMask{}), SignalMask{});
}

std::vector<int> signals_to_block()
{
    std::vector<int> signals{SIGHUP, SIGINT, SIGUSR1, SIGUSR2, SIGTSTP, SIGTTOU, SIGCONT, SIGWINCH};
#ifdef SIGRTMIN
    // Added at run time because the C library may compute SIGRTMIN and SIGRTMAX by a call rather
    // than define them as constants.
    signals.insert(signals.end(), {SIGRTMIN, SIGRTMIN + 1, SIGRTMAX});
#endif
    return signals;
}

INSTANTIATE_TEST_SUITE_P(SignalMask, BlockedSignal, testing::ValuesIn(signals_to_block()),
                         [](const auto& test) { return "Signal" + std::to_string(test.param); });

TEST_F(SignalMaskTest, SetPutsBackExactlyTheMaskItReturned)
{
    const SignalMask some = mask_of(SIGUSR1) | mask_of(SIGTERM) | mask_of(SIGTSTP);
    (void)change_blocked_signals(SIG_SETMASK, some);
    // SIG_SETMASK replaces the mask where SIG_BLOCK would add to it, so SIGUSR1 has to be gone
    // afterwards and SIGHUP alone be left.
    const SignalMask before = change_blocked_signals(SIG_SETMASK, mask_of(SIGHUP));
    EXPECT_EQ(before, some);
    EXPECT_TRUE(blocked_for_the_system(SIGHUP));
    EXPECT_FALSE(blocked_for_the_system(SIGUSR1));
    EXPECT_EQ(change_blocked_signals(SIG_SETMASK, before), mask_of(SIGHUP));
    for (const int signal_number : {SIGUSR1, SIGTERM, SIGTSTP}) {
        EXPECT_TRUE(blocked_for_the_system(signal_number)) << "signal " << signal_number;
    }
    EXPECT_FALSE(blocked_for_the_system(SIGHUP));
}

// The type a signal handler may write to; volatile makes the tests read it afresh after the
// handler has run. Zero means that no signal was handled, as signal numbers start at 1.
volatile std::sig_atomic_t handled = 0;

extern "C" void note_handled(int signal_number)
{
    handled = signal_number;
}

// SIGUSR1 blocked with a handler, and made pending; ignored and unblocked
// again afterwards, so that it is discarded.
class PendingSignal : public SignalMaskTest {
protected:
    void SetUp() override
    {
        // The base goes first: it empties the mask, and would undo the blocking of SIGUSR1 if it
        // ran later.
        SignalMaskTest::SetUp();
        handled = 0;
        ASSERT_EQ(pipe(ends.data()), 0);
        struct sigaction action {};
        action.sa_handler = note_handled;
        ASSERT_EQ(sigaction(SIGUSR1, &action, &found), 0);
        (void)change_blocked_signals(SIG_BLOCK, mask_of(SIGUSR1));
        // With the signal blocked, raise() leaves it pending and the handler does not run, so
        // `handled` is still 0.
        ASSERT_EQ(raise(SIGUSR1), 0);
        ASSERT_EQ(handled, 0);
    }
    void TearDown() override
    {
        // The order matters: ignoring the signal discards the pending one, and only then is it
        // unblocked and the old action put back. Unblocked earlier, it would be delivered, and
        // SIGUSR1's default action ends the process.
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        (void)sigaction(SIGUSR1, &ignore, nullptr);
        (void)change_blocked_signals(SIG_UNBLOCK, mask_of(SIGUSR1));
        (void)sigaction(SIGUSR1, &found, nullptr);
        for (const int end : ends) {
            (void)close(end);
        }
        SignalMaskTest::TearDown();
    }

    [[nodiscard]] pollfd read_end() const { return {ends[0], POLLIN, 0}; }
    void write_a_byte() const { ASSERT_EQ(write(ends[1], "x", 1), 1); }

private:
    // -1 until pipe() has succeeded, so that TearDown() closes no descriptor that is not the
    // test's own.
    std::array<int, 2> ends{-1, -1};
    // The action SIGUSR1 had before the test, apart from the mask of the same name that the base
    // keeps.
    struct sigaction found {};
};

TEST_F(PendingSignal, IsHandledByAPollWhoseMaskLetsItThrough)
{
    pollfd request = read_end();
    const auto start = support::Clock::now();
    // The pipe is empty, so the signal alone can end this poll early: the empty mask lets it
    // through, its handler runs and the call fails with EINTR.
    EXPECT_EQ(poll_under_mask(request, console::as_timespec(support::PATIENCE), SignalMask{}), -1);
    EXPECT_EQ(errno, EINTR);
    EXPECT_EQ(handled, SIGUSR1);
    EXPECT_LT(support::Clock::now() - start, support::PATIENCE);
    EXPECT_TRUE(blocked_for_the_system(SIGUSR1)) << "the poll's mask outlived it";
}

TEST_F(PendingSignal, StaysPendingThroughAPollWhoseMaskHoldsIt)
{
    // Written before the poll, so that input is ready at once and the answer is 1 although a
    // signal is pending.
    write_a_byte();
    pollfd request = read_end();
    EXPECT_EQ(poll_under_mask(request, console::as_timespec(support::PATIENCE), mask_of(SIGUSR1)), 1);
    EXPECT_NE(request.revents & POLLIN, 0);
    EXPECT_EQ(handled, 0);
    // The signal must be kept as well as unhandled: still pending, it can be delivered once
    // unblocked.
    sigset_t pending;
    sigemptyset(&pending);
    ASSERT_EQ(sigpending(&pending), 0);
    EXPECT_EQ(sigismember(&pending, SIGUSR1), 1);
}

TEST_F(PendingSignal, HeldOffAPollWithNoInputLastsItsTimeout)
{
    constexpr std::chrono::milliseconds timeout{30};
    pollfd request = read_end();
    const auto start = support::Clock::now();
    EXPECT_EQ(poll_under_mask(request, console::as_timespec(timeout), mask_of(SIGUSR1)), 0);
    const auto took = support::Clock::now() - start;
    // A signal let through would have cut the poll short of its 30 ms. The upper bound is loose,
    // as a busy machine may wake the process late.
    EXPECT_GE(took, timeout);
    EXPECT_LT(took, support::PATIENCE);
    EXPECT_EQ(request.revents & POLLIN, 0);
    EXPECT_EQ(handled, 0);
}

// Told by the build: whether its form of the mask holds off the signals that
// the C library keeps for itself, which its sigprocmask() leaves out (the
// Linux form does).
constexpr bool MASK_HOLDS_LIBRARY_SIGNALS = SURVEY_MASK_HOLDS_LIBRARY_SIGNALS;

// Uses no fixture, as the mask is changed in the children alone.
TEST(LibrarySignals, AreHeldOffWhereTheBuildSaysSo)
{
    if (!MASK_HOLDS_LIBRARY_SIGNALS) {
        GTEST_SKIP() << "this build's signal mask is the C library's, which cannot hold off its own signals";
    }
#ifdef SIGRTMIN
    // The Linux kernel's first real-time signal: the C library keeps those
    // from here to SIGRTMIN.
    constexpr int first_real_time_signal = 32;
    if (SIGRTMIN <= first_real_time_signal) {
        GTEST_SKIP() << "the C library keeps no signal for itself";
    }
    for (int signal_number = first_real_time_signal; signal_number < SIGRTMIN; ++signal_number) {
        // A child for each signal: one that is not held off ends the process it is sent to, which
        // must not be the test's own.
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            const rlimit no_core{0, 0};
            setrlimit(RLIMIT_CORE, &no_core);
            // Else found ignored, as make starts its children, it would not
            // end the process anyway.
            if (!signal_test::set_default_action(signal_number)) {
                // _exit() leaves without running the exit handlers and flushing the buffers
                // inherited from the parent. Status 2 tells a failed preparation from a signal
                // missing in the mask, which gives 1.
                _exit(2);
            }
            (void)change_blocked_signals(SIG_SETMASK, mask_of(signal_number));
            // If the signal is not blocked, the child ends here and never reaches its exit status.
            kill(getpid(), signal_number);
            const bool held = change_blocked_signals(SIG_BLOCK, SignalMask{}).has(signal_number);
            _exit(held ? 0 : 1);
        }
        int status = 0;
        // WNOHANG answers 0 while the child still runs, so a child that hangs fails the test
        // instead of blocking it.
        ASSERT_TRUE(support::eventually([&] { return waitpid(child, &status, WNOHANG) == child; }));
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
            << "signal " << signal_number << ": status " << status;
    }
#endif
}

#ifdef __linux__

// Where the Linux kernel reads a signal in its set, with words of 32 bits
// and of 64: the word, and the bit in it. Signals past 64 are MIPS's.
struct KernelPlace {
    int signal_number;
    std::size_t word_of_32;
    int bit_of_32;
    std::size_t word_of_64;
    int bit_of_64;
};

// Signal n has bit n - 1, counted on through the words. Signal 33 has bit 32: bit 0 of word 1 with
// 32-bit words, bit 32 of word 0 with 64-bit ones. The rows lie on both sides of the word
// boundaries.
constexpr std::array KERNEL_PLACES = std::to_array<KernelPlace>({
    {1, 0, 0, 0, 0},
    {2, 0, 1, 0, 1},
    {32, 0, 31, 0, 31},
    {33, 1, 0, 0, 32},
    {34, 1, 1, 0, 33},
    {64, 1, 31, 0, 63},
    {65, 2, 0, 1, 0},
    {127, 3, 30, 1, 62},
    {128, 3, 31, 1, 63},
});

class KernelSet : public testing::TestWithParam<KernelPlace> {};

TEST_P(KernelSet, HoldsASignalInItsWordAndBitAlone)
{
    const KernelPlace place = GetParam();
    if (place.signal_number > console::KERNEL_SIGNALS) {
        GTEST_SKIP() << "this kernel has " << console::KERNEL_SIGNALS << " signals";
    }
    const bool narrow = console::KERNEL_WORD_BITS == 32;
    const std::size_t word = narrow ? place.word_of_32 : place.word_of_64;
    // The 1 has the word's own type before the shift, as bit 63 would not fit an int.
    const console::KernelSetWord bit = console::KernelSetWord{1} << (narrow ? place.bit_of_32 : place.bit_of_64);
    const console::KernelSignalSet set = console::kernel_set_of(mask_of(place.signal_number));
    for (std::size_t index = 0; index < set.size(); ++index) {
        EXPECT_EQ(set.at(index), index == word ? bit : 0) << "word " << index;
    }
    // Back again, the set must name the same signal and no other.
    EXPECT_EQ(console::mask_of_kernel_set(set), mask_of(place.signal_number));
}

INSTANTIATE_TEST_SUITE_P(SignalMask, KernelSet, testing::ValuesIn(KERNEL_PLACES),
                         [](const auto& test) { return "Signal" + std::to_string(test.param.signal_number); });

// The kernel refuses a set of any other size than its own (EINVAL).
TEST(KernelSet, HasTheSizeTheKernelTakes)
{
    console::KernelSignalSet blocked{};
    EXPECT_EQ(syscall(SYS_rt_sigprocmask, SIG_BLOCK, nullptr, blocked.data(), sizeof blocked), 0) << "errno " << errno;
}

#endif

// A form of timespec whose seconds and nanoseconds are 32 bits, as on
// 32-bit systems with a 32-bit time_t.
struct NarrowTimespec {
    // as_timespec() takes its limit from the type of this member, so the cut to 32 bits is tested
    // on 64-bit systems too.
    std::int32_t tv_sec;
    std::int32_t tv_nsec;
};

// The expected values are 64 bits wide, to serve both the narrow and the system's timespec.
struct TimeCase {
    const char* name;
    std::chrono::milliseconds time;
    std::int64_t seconds;
    std::int64_t nanoseconds;
};

class NarrowTime : public testing::TestWithParam<TimeCase> {};

TEST_P(NarrowTime, FitsItsSeconds)
{
    const auto converted = console::as_timespec<NarrowTimespec>(GetParam().time);
    EXPECT_EQ(converted.tv_sec, GetParam().seconds);
    EXPECT_EQ(converted.tv_nsec, GetParam().nanoseconds);
}

constexpr std::int64_t MOST_32_BIT_SECONDS = std::numeric_limits<std::int32_t>::max();
// Multiplied in 64 bits: 2,147,483,647 s are 2,147,483,647,000 ms, too many for 32.
constexpr std::chrono::milliseconds MOST_32_BIT_TIME{MOST_32_BIT_SECONDS * 1000};

constexpr std::array SHORT_TIMES = std::to_array<TimeCase>({
    {"Zero", 0ms, 0, 0},
    {"OneMillisecond", 1ms, 0, 1'000'000},
    {"AQuarterSecond", 250ms, 0, 250'000'000},
    {"JustUnderASecond", 999ms, 0, 999'000'000},
    {"OneSecond", 1000ms, 1, 0},
    {"JustOverASecond", 1001ms, 1, 1'000'000},
    {"Negative", -5ms, 0, 0},
});

// The short times, then `limits`.
std::vector<TimeCase> short_times_and(std::initializer_list<TimeCase> limits)
{
    std::vector<TimeCase> cases(SHORT_TIMES.begin(), SHORT_TIMES.end());
    cases.insert(cases.end(), limits);
    return cases;
}

std::string name_of(const testing::TestParamInfo<TimeCase>& test)
{
    return test.param.name;
}

// The cut starts at a whole second too many: 999 ms past the limit still round down to
// 2,147,483,647 s and keep their 999,000,000 ns, while 1000 ms past it make 2,147,483,648 s and
// give the longest time instead.
INSTANTIATE_TEST_SUITE_P(AsTimespec, NarrowTime,
                         testing::ValuesIn(short_times_and({
                             {"TheMostSeconds", MOST_32_BIT_TIME, MOST_32_BIT_SECONDS, 0},
                             {"TheMostSecondsAndMore", MOST_32_BIT_TIME + 999ms, MOST_32_BIT_SECONDS, 999'000'000},
                             {"ASecondTooMany", MOST_32_BIT_TIME + 1000ms, MOST_32_BIT_SECONDS, 999'999'999},
                             {"TheLongestTime", std::chrono::milliseconds::max(), MOST_32_BIT_SECONDS, 999'999'999},
                         })),
                         name_of);

class SystemTime : public testing::TestWithParam<TimeCase> {};

TEST_P(SystemTime, FitsItsSeconds)
{
    const timespec converted = console::as_timespec(GetParam().time);
    EXPECT_EQ(converted.tv_sec, GetParam().seconds);
    EXPECT_EQ(converted.tv_nsec, GetParam().nanoseconds);
}

// milliseconds::max() is some 292 million years: it fits 64-bit seconds,
// not 32-bit ones.
constexpr TimeCase LONGEST_SYSTEM_TIME =
    sizeof(time_t) >= sizeof(std::int64_t)
        ? TimeCase{"TheLongestTime", std::chrono::milliseconds::max(), 9'223'372'036'854'775, 807'000'000}
        : TimeCase{"TheLongestTime", std::chrono::milliseconds::max(), MOST_32_BIT_SECONDS, 999'999'999};

// With 64-bit seconds nothing is cut: 9,223,372,036,854,775,807 ms split into
// 9,223,372,036,854,775 s and 807 ms, which are 807,000,000 ns.
INSTANTIATE_TEST_SUITE_P(AsTimespec, SystemTime, testing::ValuesIn(short_times_and({LONGEST_SYSTEM_TIME})), name_of);

} // namespace
