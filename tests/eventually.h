#pragma once

// Waiting with a deadline, for the tests on every platform.

#include <chrono>
#include <thread>

namespace support {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// How long a test waits for anything that should happen at once.
constexpr auto PATIENCE = 10s;

// How long a program may show nothing more while a test waits for the rest
// of what it must show: after that the test takes it to be waiting for what
// will not come, and fails, saying what it was shown. Far more than a loaded
// machine takes to answer an operator, far less than the patience.
constexpr auto SILENCE = 2s;

// Checks `done` until it holds or `patience` runs out; true when it held.
template <typename Condition>
bool eventually(Condition done, Clock::duration patience = PATIENCE)
{
    const auto deadline = Clock::now() + patience;
    while (!done()) {
        if (Clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

} // namespace support
