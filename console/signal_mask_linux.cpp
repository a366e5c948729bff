// The signal mask on Linux, through the kernel's own calls with the kernel's
// set of signals (kernel_signal_set_linux.h), so that the signals the C
// library keeps for itself are held off too.

#include "kernel_signal_set_linux.h"
#include "signal_mask.h"

#include <cstdint>
#include <ctime>

#include <sys/syscall.h>
#include <unistd.h>

namespace console {

static_assert(NSIG - 1 <= KERNEL_SIGNALS);

SignalMask change_blocked_signals(int how, const SignalMask& signals)
{
    const KernelSignalSet asked = kernel_set_of(signals);
    KernelSignalSet before{};
    (void)syscall(SYS_rt_sigprocmask, how, asked.data(), before.data(), sizeof asked);
    return mask_of_kernel_set(before);
}

namespace {

// On a 32-bit processor the kernel's ppoll takes 32-bit seconds, and the
// C library's timespec may hold 64-bit ones (musl's does): these are given
// to the call for them, in its own layout.
struct WideTimespec {
    std::int64_t tv_sec;
    std::int64_t tv_nsec;
};

#ifdef SYS_ppoll_time64
constexpr bool WIDE_SECONDS = sizeof(time_t) > sizeof(long);
constexpr long WIDE_PPOLL = SYS_ppoll_time64;
#else
constexpr bool WIDE_SECONDS = false;
constexpr long WIDE_PPOLL = -1;
#endif

} // namespace

int poll_under_mask(pollfd& request, timespec timeout, const SignalMask& mask)
{
    const KernelSignalSet set = kernel_set_of(mask);
    if constexpr (WIDE_SECONDS) {
        const WideTimespec wide{timeout.tv_sec, timeout.tv_nsec};
        return static_cast<int>(syscall(WIDE_PPOLL, &request, 1, &wide, set.data(), sizeof set));
    } else {
        return static_cast<int>(syscall(SYS_ppoll, &request, 1, &timeout, set.data(), sizeof set));
    }
}

} // namespace console
