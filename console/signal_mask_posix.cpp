// The signal mask through the C library's sigset_t and sigprocmask(), and
// the masked poll through pselect(), which POSIX has had since 2001 and
// which takes terminals on every system this form serves (macOS documents
// poll(2) as unsupported on devices; ppoll() is POSIX only since 2024). One
// thread: sigprocmask() is the process's mask.

#include "signal_mask.h"

#include <cerrno>

#include <sys/select.h>

namespace console {

namespace {

// The signals up to the last the mask can name; the C library may refuse
// some of them (those it keeps for itself), which then stay out.
sigset_t as_sigset(const SignalMask& mask)
{
    sigset_t set;
    (void)sigemptyset(&set);
    for (int signal_number = 1; signal_number <= SignalMask::CAPACITY; ++signal_number) {
        if (mask.has(signal_number)) {
            (void)sigaddset(&set, signal_number);
        }
    }
    return set;
}

SignalMask mask_of_set(const sigset_t& set)
{
    SignalMask mask;
    for (int signal_number = 1; signal_number <= SignalMask::CAPACITY; ++signal_number) {
        if (sigismember(&set, signal_number) == 1) {
            mask.add(signal_number);
        }
    }
    return mask;
}

} // namespace

SignalMask change_blocked_signals(int how, const SignalMask& signals)
{
    const sigset_t asked = as_sigset(signals);
    sigset_t before;
    (void)sigemptyset(&before);
    (void)sigprocmask(how, &asked, &before);
    return mask_of_set(before);
}

// Readable is all pselect() tells: a terminal gone is readable too, and its
// read then fails.
int poll_under_mask(pollfd& request, timespec timeout, const SignalMask& mask)
{
    request.revents = 0;
    if (request.fd < 0 || request.fd >= FD_SETSIZE) {
        errno = EBADF;
        return -1;
    }
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(request.fd, &readable);
    const sigset_t set = as_sigset(mask);
    const int ready = pselect(request.fd + 1, &readable, nullptr, nullptr, &timeout, &set);
    if (ready > 0 && FD_ISSET(request.fd, &readable)) {
        request.revents = POLLIN;
    }
    return ready;
}

} // namespace console
