#pragma once

// For the console's signal tests: a signal's default action set in a child.

#include <array>
#include <csignal>
#include <cstddef>
#include <cstdint>

#if __has_include(<sys/syscall.h>)
#include <sys/syscall.h>
#endif
#include <unistd.h>

namespace signal_test {

// The default action, also for a signal whose action the C library refuses
// to change: on Linux the system call does, given an action all zero.
inline bool set_default_action(int signal_number)
{
    struct sigaction default_action {};
    default_action.sa_handler = SIG_DFL;
    if (sigaction(signal_number, &default_action, nullptr) == 0) {
        return true;
    }
#ifdef SYS_rt_sigaction
    const std::array<std::uint64_t, 8> all_zero{};
    constexpr std::size_t kernel_mask_size = 8;
    return syscall(SYS_rt_sigaction, signal_number, all_zero.data(), nullptr, kernel_mask_size) == 0;
#else
    return false;
#endif
}

} // namespace signal_test
