// The signal mask on Linux, through the kernel's own calls, so that the
// signals the C library keeps for itself can be held off too.

#include "signal_mask.h"

#include <csignal>
#include <limits>

#include <sys/syscall.h>
#include <unistd.h>

namespace console {

static_assert(NSIG - 1 <= std::numeric_limits<SignalMask>::digits);

SignalMask change_blocked_signals(int how, SignalMask signals)
{
    SignalMask before = 0;
    (void)syscall(SYS_rt_sigprocmask, how, &signals, &before, sizeof signals);
    return before;
}

int poll_under_mask(pollfd& request, timespec timeout, SignalMask mask)
{
    return static_cast<int>(syscall(SYS_ppoll, &request, 1, &timeout, &mask, sizeof mask));
}

} // namespace console
