#pragma once

// For the console's signal tests: a signal's default action set in a child.

#include <array>
#include <csignal>
#include <cstddef>
#include <cstdint>

#ifdef __linux__
#include "console/kernel_signal_set_linux.h"

#include <sys/syscall.h>
#endif
#include <unistd.h>

namespace signal_test {

// Whether these tests run under an emulator (qemu-user, in a cross build),
// which carries the target's real-time signals on the host's own from the
// host's SIGRTMIN (34) up: the target's past 62 are left with no host
// signal, and the emulator drops them.
constexpr bool EMULATED = SURVEY_TESTS_EMULATED;
constexpr int LAST_EMULATED_SIGNAL = 62;

inline bool emulator_drops(int signal_number)
{
    return EMULATED && signal_number > LAST_EMULATED_SIGNAL;
}

// The default action, also for a signal whose action the C library refuses
// to change: on Linux the system call does, given an action all zero.
inline bool set_default_action(int signal_number)
{
    struct sigaction default_action {};
    default_action.sa_handler = SIG_DFL;
    if (sigaction(signal_number, &default_action, nullptr) == 0) {
        return true;
    }
#ifdef __linux__
    // Longer than the kernel's action on any processor, whatever the order
    // of its members.
    const std::array<std::uint64_t, 8> all_zero{};
    return syscall(SYS_rt_sigaction, signal_number, all_zero.data(), nullptr, sizeof(console::KernelSignalSet)) == 0;
#else
    return false;
#endif
}

} // namespace signal_test
