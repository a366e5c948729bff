#pragma once

// Helpers shared by the tests that start the built program: temporary files,
// waiting with a deadline, and waiting for a child process with one.

#include "eventually.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace support {

// A file of the test's own, holding `contents`, that goes when the test ends.
class TemporaryFile {
public:
    explicit TemporaryFile(std::string_view contents = {})
    {
        char name[] = "/tmp/survey-test-XXXXXX";
        const int fd = mkstemp(name);
        EXPECT_GE(fd, 0) << "mkstemp failed";
        if (fd >= 0) {
            EXPECT_EQ(write(fd, contents.data(), contents.size()), static_cast<ssize_t>(contents.size()));
            close(fd);
        }
        path = name;
    }
    ~TemporaryFile() { (void)std::remove(path.c_str()); }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    [[nodiscard]] std::string contents() const
    {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    std::string path;
};

// The wait status of `child` once it has ended, or nothing when it has not
// ended within `patience`: it is then killed and reaped, so that no test
// leaves a process behind. Nothing too for a child that is not this
// process's (any more) to wait for.
inline std::optional<int> wait_for_child(pid_t child, Clock::duration patience = PATIENCE, rusage* usage = nullptr)
{
    int status = 0;
    rusage ignored{};
    rusage* const measured = usage != nullptr ? usage : &ignored;
    pid_t reaped = 0;
    const bool ended = eventually([&] { return (reaped = wait4(child, &status, WNOHANG, measured)) != 0; }, patience);
    if (ended) {
        return reaped == child ? std::optional<int>(status) : std::nullopt;
    }
    kill(child, SIGKILL);
    wait4(child, &status, 0, measured);
    return std::nullopt;
}

} // namespace support
