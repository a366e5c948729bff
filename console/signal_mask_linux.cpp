// The signal mask on Linux, through the kernel's own calls with the kernel's
// mask (one bit for each of its 64 signals), so that the signals the C
// library keeps for itself are held off too.

#include "signal_mask.h"

#include <cstdint>

#include <sys/syscall.h>
#include <unistd.h>

namespace console {

namespace {

using KernelMask = std::uint64_t;
constexpr int KERNEL_SIGNALS = 64;
static_assert(NSIG - 1 <= KERNEL_SIGNALS);

KernelMask kernel_mask(const SignalMask& mask)
{
    KernelMask bits = 0;
    for (int signal_number = 1; signal_number <= KERNEL_SIGNALS; ++signal_number) {
        if (mask.has(signal_number)) {
            bits |= KernelMask{1} << (signal_number - 1);
        }
    }
    return bits;
}

SignalMask mask_of_kernel(KernelMask bits)
{
    SignalMask mask;
    for (int signal_number = 1; signal_number <= KERNEL_SIGNALS; ++signal_number) {
        if ((bits & (KernelMask{1} << (signal_number - 1))) != 0) {
            mask.add(signal_number);
        }
    }
    return mask;
}

} // namespace

SignalMask change_blocked_signals(int how, const SignalMask& signals)
{
    const KernelMask asked = kernel_mask(signals);
    KernelMask before = 0;
    (void)syscall(SYS_rt_sigprocmask, how, &asked, &before, sizeof asked);
    return mask_of_kernel(before);
}

int poll_under_mask(pollfd& request, timespec timeout, const SignalMask& mask)
{
    const KernelMask bits = kernel_mask(mask);
    return static_cast<int>(syscall(SYS_ppoll, &request, 1, &timeout, &bits, sizeof bits));
}

} // namespace console
