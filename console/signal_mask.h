#pragma once

// The signal mask of the process, and a poll of one descriptor under a mask
// of its own, in the form the system takes them: signal_mask_linux.cpp
// through the kernel's own calls, signal_mask_posix.cpp through the C
// library's; the build chooses one.

#include <algorithm>
#include <bitset>
#include <chrono>
#include <climits>
#include <csignal>
#include <ctime>
#include <limits>

#include <poll.h>

namespace console {

// A set of signals, any the system's sigset_t can name.
class SignalMask {
public:
    // Signal numbers go from 1 to this.
    static constexpr int CAPACITY = static_cast<int>(sizeof(sigset_t) * CHAR_BIT);

    void add(int signal_number) { bits.set(bit_of(signal_number)); }
    [[nodiscard]] bool has(int signal_number) const { return bits.test(bit_of(signal_number)); }

    SignalMask& operator|=(const SignalMask& other)
    {
        bits |= other.bits;
        return *this;
    }
    friend SignalMask operator|(SignalMask one, const SignalMask& other) { return one |= other; }
    friend bool operator==(const SignalMask& one, const SignalMask& other) = default;

private:
    static std::size_t bit_of(int signal_number) { return static_cast<std::size_t>(signal_number - 1); }

    std::bitset<CAPACITY> bits;
};

inline SignalMask mask_of(int signal_number)
{
    SignalMask mask;
    mask.add(signal_number);
    return mask;
}

// Changes the mask of blocked signals as sigprocmask() would; returns the
// mask before.
SignalMask change_blocked_signals(int how, const SignalMask& signals);

// A poll of one descriptor, reading only (ppoll() on Linux, pselect() in
// the POSIX form): under `mask`, for at most `timeout`, or until a signal
// that the mask lets through is handled (-1 with EINTR). POLLIN in the
// request's revents says there is input.
int poll_under_mask(pollfd& request, timespec timeout, const SignalMask& mask);

// `time`, at least zero, as `Timespec` holds it (timespec, or any with the
// same members): a time beyond what its seconds hold is cut to the longest
// it holds.
template <typename Timespec = timespec>
constexpr Timespec as_timespec(std::chrono::milliseconds time)
{
    using Seconds = decltype(Timespec::tv_sec);
    using Nanoseconds = decltype(Timespec::tv_nsec);
    constexpr auto longest = std::numeric_limits<Seconds>::max();
    const auto at_least_zero = std::max(time, std::chrono::milliseconds::zero());
    const auto whole = std::chrono::floor<std::chrono::seconds>(at_least_zero);
    Timespec result{};
    if (whole.count() > longest) {
        result.tv_sec = longest;
        result.tv_nsec = Nanoseconds{999'999'999};
    } else {
        result.tv_sec = static_cast<Seconds>(whole.count());
        result.tv_nsec = static_cast<Nanoseconds>(std::chrono::nanoseconds(at_least_zero - whole).count());
    }
    return result;
}

} // namespace console
