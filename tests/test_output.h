#pragma once

// The outputs a unit test writes into: bounded, and the test fails once one
// is written past its bound.

#include "bounded_output.h"

#include <gtest/gtest.h>

#include <cstddef>

namespace support {

inline void fail_past_the_bound(std::size_t bound)
{
    ADD_FAILURE() << "more than " << bound << " bytes written into one output: a loop that does not end?";
}

class TestOutput : public BoundedStream {
public:
    explicit TestOutput(std::size_t limit = OUTPUT_BOUND) : BoundedStream(fail_past_the_bound, limit) {}
};

} // namespace support
