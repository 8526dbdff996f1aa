// Duration texts.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "helpers_app/duration_text.h"

using namespace pellisar;

namespace {

// Runs fmt_duration over a table of frame counts, rates and modes and compares the texts. The mode
// "samples" gives the bare frame count, and the other modes listed give a clock text with
// milliseconds.
struct DurationCase {
    std::int64_t frames;
    std::int64_t rate;
    const char* mode;
    const char* text;
};

class FmtDurationTest : public ::testing::TestWithParam<DurationCase> {};

TEST_P(FmtDurationTest, GivesTheClockOrFrameText) {
    const DurationCase& c = GetParam();
    EXPECT_EQ(fmt_duration(c.frames, c.rate, c.mode), c.text);
}

// 90000 frames at 48000 per second are 1.875 s. A negative rate counts as 1, just as zero does,
// and a negative frame count puts a minus sign before the clock. The last row is the largest
// 64-bit count at rate 1: 2562047788015215 hours leave 1807 s, or 30:07, and scaling such a count
// to milliseconds in 64 bits would overflow.
INSTANTIATE_TEST_SUITE_P(
    Texts, FmtDurationTest,
    ::testing::Values(DurationCase{90000, 48000, "hms", "0:00:01.875"},
                      DurationCase{36000LL * 48000, 48000, "hms", "10:00:00.000"},
                      DurationCase{1, 2000, "hms", "0:00:00.000"},   // 0.5 ms: ties to even
                      DurationCase{3, 2000, "hms", "0:00:00.002"},   // 1.5 ms
                      DurationCase{5, 2000, "hms", "0:00:00.002"},   // 2.5 ms
                      DurationCase{1, 0, "hms", "0:00:01.000"},      // rate 0 counts as 1
                      DurationCase{1, -44100, "hms", "0:00:01.000"},
                      DurationCase{0, 44100, "hms", "0:00:00.000"},
                      DurationCase{3599999, 1000, "hms", "0:59:59.999"},
                      DurationCase{-44100, 44100, "hms", "-0:00:01.000"},
                      DurationCase{90000, 48000, "samples", "90000"},
                      DurationCase{90000, 48000, "anything else", "0:00:01.875"},
                      DurationCase{std::numeric_limits<std::int64_t>::max(), 1, "hms",
                                   "2562047788015215:30:07.000"}));

}  // namespace
