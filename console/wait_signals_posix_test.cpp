// The key wait's table of default actions, signal by signal, against what
// this system's kernel does with each at its default action.

#include "console/wait_signals_posix.h"

#include "eventually.h"

#include <gtest/gtest.h>

#include <csignal>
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

// A child in a process group of its own (not orphaned, so that the kernel
// carries out stops) sends itself the signal at its default action, nothing
// blocked; what became of it tells what the kernel did.
DefaultAction what_the_kernel_does(int signal_number)
{
    const pid_t child = fork();
    if (child == 0) {
        setpgid(0, 0);
        const rlimit no_core{0, 0};
        setrlimit(RLIMIT_CORE, &no_core);
        struct sigaction default_action {};
        default_action.sa_handler = SIG_DFL;
        (void)sigaction(signal_number, &default_action, nullptr); // refused for the C library's own: default
        (void)console::change_blocked_signals(SIG_SETMASK, console::SignalMask{});
        kill(getpid(), signal_number);
        _exit(0);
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
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    return DefaultAction::go_on;
}

class EverySignal : public testing::TestWithParam<int> {};

TEST_P(EverySignal, HasTheDefaultActionTheKernelCarriesOut)
{
    const int signal_number = GetParam();
    EXPECT_EQ(name_of(console::default_action(signal_number)), name_of(what_the_kernel_does(signal_number)))
        << "signal " << signal_number;
}

INSTANTIATE_TEST_SUITE_P(DefaultAction, EverySignal, testing::Range(1, console::last_signal() + 1),
                         [](const auto& test) { return "Signal" + std::to_string(test.param); });

// The loop over the signals reaches every one the system has.
TEST(LastSignal, IsTheHighestThereIs)
{
    EXPECT_GE(console::last_signal(), NSIG - 1);
#ifdef SIGRTMAX
    EXPECT_EQ(console::last_signal(), SIGRTMAX);
#endif
}

} // namespace
