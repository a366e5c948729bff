// The key wait's table of default actions, signal by signal, against what
// this system's kernel does with each at its default action.

#include "console/wait_signals_posix.h"

#include "eventually.h"
#include "signal_test_support.h"

#include <gtest/gtest.h>

#include <csignal>
#include <optional>
#include <string>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using console::DefaultAction;

std::string name_of(DefaultAction action)
{
    switch (action) {
    case DefaultAction::end:
        return "ends the process";
    case DefaultAction::stop:
        return "stops the process";
    case DefaultAction::go_on:
        return "lets the process go on";
    }
    return "?";
}

// Exit statuses of the child that went on: with the signal at its default
// action, or where the C library would not set that (its own signals) and
// the action is as found, perhaps ignored (GNU make starts its children so).
constexpr int WENT_ON = 0;
constexpr int WENT_ON_AS_FOUND = 2;

// A child in a process group of its own (not orphaned, so that the kernel
// carries out stops) sends itself the signal at its default action, nothing
// blocked; what became of it tells what the kernel did. Nothing where that
// cannot be told.
std::optional<DefaultAction> what_the_kernel_does(int signal_number)
{
    const pid_t child = fork();
    if (child == 0) {
        setpgid(0, 0);
        const rlimit no_core{0, 0};
        setrlimit(RLIMIT_CORE, &no_core);
        const bool set = signal_test::set_default_action(signal_number);
        (void)console::change_blocked_signals(SIG_SETMASK, console::SignalMask{});
        kill(getpid(), signal_number);
        _exit(set ? WENT_ON : WENT_ON_AS_FOUND);
    }
    EXPECT_GT(child, 0);
    int status = 0;
    const bool changed = support::eventually([&] { return waitpid(child, &status, WNOHANG | WUNTRACED) == child; });
    if (!changed || WIFSTOPPED(status)) {
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
    }
    EXPECT_TRUE(changed) << "the child neither ended nor stopped";
    if (WIFSTOPPED(status) && WSTOPSIG(status) == signal_number) {
        return DefaultAction::stop;
    }
    if (WIFSIGNALED(status) && WTERMSIG(status) == signal_number) {
        return DefaultAction::end;
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == WENT_ON_AS_FOUND) {
        return std::nullopt;
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == WENT_ON) << "status " << status;
    return DefaultAction::go_on;
}

class EverySignal : public testing::TestWithParam<int> {};

TEST_P(EverySignal, HasTheDefaultActionTheKernelCarriesOut)
{
    const int signal_number = GetParam();
    if (signal_test::emulator_drops(signal_number)) {
        GTEST_SKIP() << "the emulator has no host signal for signal " << signal_number;
    }
    const auto done = what_the_kernel_does(signal_number);
    if (!done) {
        GTEST_SKIP() << "the C library sets no action for signal " << signal_number
                     << ", which went on: found ignored, its default cannot be seen";
    }
    EXPECT_EQ(name_of(console::default_action(signal_number)), name_of(*done)) << "signal " << signal_number;
}

INSTANTIATE_TEST_SUITE_P(DefaultAction, EverySignal, testing::Range(1, console::last_signal() + 1),
                         [](const auto& test) { return "Signal" + std::to_string(test.param); });

// The loop over the signals reaches every one the system has.
TEST(LastSignal, IsTheHighestThereIs)
{
#ifdef NSIG
    EXPECT_GE(console::last_signal(), NSIG - 1);
#endif
#ifdef SIGRTMAX
    EXPECT_EQ(console::last_signal(), SIGRTMAX);
#endif
}

} // namespace
