#include "case_names.h"
#include "output.h"
#include "test_output.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <ostream>
#include <string>
#include <system_error>
#include <vector>

namespace {

using support::PrintTo;

// One step of what a device does with a write: take so many bytes (all of
// them where the count is larger), or fail with the reason given.
struct Step {
    std::size_t taken = 0;
    std::errc failure{};
};

constexpr std::size_t ALL = 1'000'000;

// A device that follows its steps, one per write, then takes everything,
// and keeps what it was asked to write and what it took.
struct ScriptedDevice {
    std::vector<Step> steps;
    std::vector<std::string> writes;
    std::string taken;
    int waits = 0;
    std::size_t asked = 0; // bytes, over every write

    OutputBuffer::Device device()
    {
        return {.write =
                    [this](std::span<const char> bytes, std::error_code& error) {
                        // A flush that never ends fails the test, and the write.
                        asked += bytes.size();
                        if (asked > support::OUTPUT_BOUND) {
                            support::fail_past_the_bound(support::OUTPUT_BOUND);
                            error = std::make_error_code(std::errc::no_space_on_device);
                            return std::size_t{0};
                        }
                        writes.emplace_back(bytes.begin(), bytes.end());
                        const Step step = writes.size() <= steps.size() ? steps[writes.size() - 1] : Step{ALL};
                        if (step.failure != std::errc{}) {
                            error = std::make_error_code(step.failure);
                            return std::size_t{0};
                        }
                        const auto count = std::min(step.taken, bytes.size());
                        taken.append(bytes.data(), count);
                        return count;
                    },
                .wait_until_writable = [this] { ++waits; }};
    }
};

TEST(Output, EachFlushIsOneWriteOfAllThatIsHeld)
{
    ScriptedDevice device;
    OutputBuffer buffer(device.device());
    std::ostream out(&buffer);
    out << "Numero di persone:  " << std::flush;
    out << "Eta' media della popolazione:   " << 8.38461 << std::endl;
    EXPECT_TRUE(out);
    EXPECT_EQ(device.writes,
              (std::vector<std::string>{"Numero di persone:  ", "Eta' media della popolazione:   8.38461\n"}));
    EXPECT_EQ(buffer.failure(), std::error_code());
}

// Longer than the buffer's first room, and made of numbers counted up, so
// that no stretch repeats another: a byte lost or left stale where the room
// grows shows.
TEST(Output, ALongTextGoesOutExactlyInOneWrite)
{
    ScriptedDevice device;
    OutputBuffer buffer(device.device());
    std::ostream out(&buffer);
    std::string long_text;
    for (int number = 0; long_text.size() < 20'000; ++number) {
        long_text += std::to_string(number) + ' ';
    }
    long_text.resize(20'000);
    out << long_text << std::flush;
    out << "end\n" << std::flush;
    EXPECT_TRUE(out);
    EXPECT_EQ(device.writes, (std::vector<std::string>{long_text, "end\n"}));
}

struct Case {
    const char* name;
    std::vector<Step> steps;
    std::vector<std::string> writes; // as the device was asked for them
    std::string taken;
    int waits;
    std::errc failure;
};

class Writes : public testing::TestWithParam<Case> {};

TEST_P(Writes, CarryOnUntilAllIsWrittenOrAWriteFails)
{
    ScriptedDevice device;
    device.steps = GetParam().steps;
    OutputBuffer buffer(device.device());
    std::ostream out(&buffer);
    out << "abcdef" << std::flush;
    EXPECT_EQ(device.writes, GetParam().writes);
    EXPECT_EQ(device.waits, GetParam().waits);
    const bool failed = GetParam().failure != std::errc{};
    EXPECT_EQ(buffer.failure(), failed ? std::make_error_code(GetParam().failure) : std::error_code());
    EXPECT_EQ(static_cast<bool>(out), !failed);
    EXPECT_EQ(device.taken, GetParam().taken);

    // Nothing more reaches a device that failed once.
    const auto writes_before = device.writes.size();
    out.clear();
    out << "g" << std::flush;
    EXPECT_EQ(device.writes.size(), writes_before + (failed ? 0 : 1));
}

// The rows of the table are laid out by hand, one a line where they fit.
// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Output, Writes,
    testing::Values(Case{"AllAtOnce", {}, {"abcdef"}, "abcdef", 0, {}},
                    Case{"PartialWrites", {{2}, {3}}, {"abcdef", "cdef", "f"}, "abcdef", 0, {}},
                    Case{"Interrupted", {{0, std::errc::interrupted}}, {"abcdef", "abcdef"}, "abcdef", 0, {}},
                    Case{"InterruptedAfterAPartialWrite",
                         {{4}, {0, std::errc::interrupted}},
                         {"abcdef", "ef", "ef"},
                         "abcdef",
                         0,
                         {}},
                    Case{"WouldBlockThenReady",
                         {{0, std::errc::resource_unavailable_try_again}, {0, std::errc::operation_would_block}},
                         {"abcdef", "abcdef", "abcdef"},
                         "abcdef",
                         2,
                         {}},
                    Case{"Fails", {{0, std::errc::no_space_on_device}}, {"abcdef"}, "", 0,
                         std::errc::no_space_on_device},
                    Case{"FailsAfterAPartialWrite",
                         {{3}, {0, std::errc::broken_pipe}},
                         {"abcdef", "def"},
                         "abc",
                         0,
                         std::errc::broken_pipe},
                    Case{"NoProgressIsAFailure", {{0}}, {"abcdef"}, "", 0, std::errc::io_error}),
    [](const auto& test) { return test.param.name; });
// clang-format on

} // namespace
