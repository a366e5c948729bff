#pragma once

// The signal mask of the process, and a poll of one descriptor under a mask
// of its own, in the form the system takes them. One source file gives each
// form; the build chooses it.

#include <cstdint>
#include <ctime>

#include <poll.h>

namespace console {

// A set of signals as the kernel keeps it: one bit for each. The C library's
// sigset_t and sigprocmask() leave out the signals it keeps for itself,
// whatever they are asked; the wait holds those off too, so its masks go to
// the kernel as they are.
using SignalMask = std::uint64_t;

constexpr SignalMask mask_of(int signal_number)
{
    return SignalMask{1} << (signal_number - 1);
}

// Changes the mask of blocked signals as sigprocmask() would; returns the
// mask before.
SignalMask change_blocked_signals(int how, SignalMask signals);

// ppoll() for one descriptor.
int poll_under_mask(pollfd& request, timespec timeout, SignalMask mask);

} // namespace console
