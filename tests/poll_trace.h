#pragma once

// The polls a running program makes, watched from outside with ptrace: the
// timeout of each, in the order made, until the program ends. A test reads
// them to see that a wait sleeps rather than asks again and again. For waits
// without stops: the program is let go on from any stop it meets.
//
// Linux only (PTRACE_SEIZE, PTRACE_GET_SYSCALL_INFO, process_vm_readv): the
// test that needs it is skipped elsewhere.

#include "eventually.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <ctime>
#include <future>
#include <optional>
#include <thread>
#include <vector>

#include <poll.h>
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <sys/wait.h>

namespace terminal {

// One poll's timeout; nothing for one that waits for ever.
using PollTimeout = std::optional<std::chrono::nanoseconds>;

class PollTrace {
public:
    // Watches `program` from a thread of its own, which the system must
    // let trace it (it is the test's descendant).
    explicit PollTrace(pid_t program) : traced(program)
    {
        auto stopped = attaching.get_future();
        tracer = std::thread([this] { trace(); });
        is_attached = stopped.wait_for(support::PATIENCE) == std::future_status::ready && stopped.get();
    }

    // A program still running when the test ends is killed, so that the
    // tracer sees it end.
    ~PollTrace()
    {
        if (!support::eventually([&] { return finished.load(); }, std::chrono::milliseconds(100))) {
            kill(traced, SIGKILL);
        }
        tracer.join();
    }

    PollTrace(const PollTrace&) = delete;
    PollTrace& operator=(const PollTrace&) = delete;

    [[nodiscard]] bool attached() const { return is_attached; }

    // Every poll made since the trace began, once the program has ended.
    std::vector<PollTimeout> polls()
    {
        support::eventually([&] { return finished.load(); });
        return seen;
    }

private:
    void trace()
    {
        int status = 0;
        const bool stopped = ptrace(PTRACE_SEIZE, traced, nullptr, PTRACE_O_TRACESYSGOOD) == 0 &&
                             ptrace(PTRACE_INTERRUPT, traced, nullptr, nullptr) == 0 &&
                             waitpid(traced, &status, __WALL) == traced && WIFSTOPPED(status);
        attaching.set_value(stopped);
        for (bool going = stopped && ptrace(PTRACE_SYSCALL, traced, nullptr, 0) == 0; going;) {
            if (waitpid(traced, &status, __WALL) != traced || !WIFSTOPPED(status)) {
                break;
            }
            int passed_on = 0;
            if (WSTOPSIG(status) == (SIGTRAP | 0x80)) {
                note_system_call();
            } else if (status >> 16 == 0) {
                passed_on = WSTOPSIG(status); // a signal on its way to the program
            }
            going = ptrace(PTRACE_SYSCALL, traced, nullptr, passed_on) == 0;
        }
        finished = true;
    }

    void note_system_call()
    {
        __ptrace_syscall_info call{};
        if (ptrace(PTRACE_GET_SYSCALL_INFO, traced, sizeof call, &call) <= 0 || call.op != PTRACE_SYSCALL_INFO_ENTRY) {
            return;
        }
        const auto& arguments = call.entry.args;
        switch (call.entry.nr) {
        case SYS_ppoll:
            seen.push_back(timeout_at(arguments[2]));
            break;
        case SYS_pselect6:
            seen.push_back(timeout_at(arguments[4]));
            break;
#ifdef SYS_poll
        case SYS_poll: {
            const auto milliseconds = static_cast<int>(arguments[2]);
            seen.push_back(milliseconds < 0 ? PollTimeout{} : std::chrono::milliseconds(milliseconds));
            break;
        }
#endif
        default:
            break;
        }
    }

    // The timespec at `address` in the program; none at address 0.
    [[nodiscard]] PollTimeout timeout_at(std::uint64_t address) const
    {
        if (address == 0) {
            return std::nullopt;
        }
        timespec time{};
        const iovec local{&time, sizeof time};
        // An address in the program's memory, never used as one here.
        const iovec remote{reinterpret_cast<void*>(address), sizeof time}; // NOLINT(performance-no-int-to-ptr)
        if (process_vm_readv(traced, &local, 1, &remote, 1, 0) != static_cast<ssize_t>(sizeof time)) {
            return std::nullopt;
        }
        return std::chrono::seconds(time.tv_sec) + std::chrono::nanoseconds(time.tv_nsec);
    }

    pid_t traced;
    std::promise<bool> attaching;
    bool is_attached = false;
    std::atomic<bool> finished = false;
    std::vector<PollTimeout> seen; // read once finished
    std::thread tracer;
};

// The polls that had no time to wait.
inline long polls_without_a_wait(const std::vector<PollTimeout>& polls)
{
    return std::count_if(polls.begin(), polls.end(), [](const PollTimeout& timeout) {
        return timeout && *timeout == std::chrono::nanoseconds::zero();
    });
}

} // namespace terminal
