/*
 * Checks that resampling in chunks gives, bit for bit, the samples PolyphaseResampler gives for
 * the whole block in one call. The parameterised cases go through resample_streamed, while the
 * ratio-of-one test drives StreamedResample by hand: its reader supplies input ranges and next()
 * is called until done(). Noise comes from fixed seeds, so both sides of a comparison see the same
 * input.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <stdexcept>

#include "common/cancel_token.h"
#include "helpers_dsp/polyphase.h"
#include "nodes/plan_support/streamed_resample.h"
#include "test_plan_signal_support.h"

namespace pellisar {
namespace {

using test::noise_block;
using test::same_bits;

struct StreamedCase {
    int64_t up, down, frames, chunk;
};
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// StreamedCase.
void PrintTo(const StreamedCase& c, std::ostream* os) {
    *os << c.up << "/" << c.down << " of " << c.frames << " frames in chunks of " << c.chunk;
}

class StreamedResampleCases : public ::testing::TestWithParam<StreamedCase> {};

// The stream ends at ⌊frames × up ÷ down⌋ and its frames are the whole call's.
TEST_P(StreamedResampleCases, JoinsToTheWholeResampleCutToWholeBlocks) {
    const StreamedCase& c = GetParam();
    const Block x = noise_block(2, c.frames, 7);
    const Block whole = PolyphaseResampler(c.up, c.down).resample(x);
    // Integer division gives the floor: 10001 × 147 / 160 is 9188, not 9188.4.
    const int64_t expected = c.frames * c.up / c.down;

    const Block streamed = resample_streamed(x, {c.up, c.down}, c.chunk);
    ASSERT_EQ(streamed.frames(), expected);
    // The whole call may return frames past the floor, so it is cut before comparing; it must hold
    // at least `expected` frames.
    EXPECT_TRUE(same_bits(streamed, Block::copy_of(whole.view().sub(0, expected))));
}

INSTANTIATE_TEST_SUITE_P(Ratios, StreamedResampleCases,
                         ::testing::Values(StreamedCase{147, 160, 10001, 1000},  // a tail shorter than down
                                           StreamedCase{160, 147, 10, 1000},     // 10 frames stay 10
                                           StreamedCase{147, 160, 10001, 7},     // chunk below down
                                           StreamedCase{1, 2, 5001, 300}, StreamedCase{3, 2, 100, 100000},
                                           StreamedCase{3, 2, 0, 64}));

TEST(StreamedResample, ALongStereoRenderEqualsItsChannelsRenderedAlone) {
    // Long enough for the resampler to run the channels on their own threads.
    const Block x = noise_block(2, 140000, 21);
    // Exact bits are required, so a channel's samples may not depend on whether it was rendered
    // beside another.
    const Block both = PolyphaseResampler(2, 1).resample(x);
    for (int64_t c = 0; c < 2; ++c) {
        Block alone(1, x.frames());
        std::copy_n(x.row(c), x.frames(), alone.row(0));
        const Block one = PolyphaseResampler(2, 1).resample(alone);
        Block row(1, both.frames());
        std::copy_n(both.row(c), both.frames(), row.row(0));
        EXPECT_TRUE(same_bits(one, row)) << c;
    }
}

TEST(StreamedResample, ARatioOfOneHandsTheBlocksThroughUnchanged) {
    const Block x = noise_block(1, 1000, 3);
    int reads = 0;
    // The reader gets a half-open range [a, b) of source frames.
    StreamedResample stream({1, 1}, x.frames(), 300, [&](int64_t a, int64_t b) {
        ++reads;
        return Block::copy_of(x.view().sub(a, b - a));
    });
    EXPECT_EQ(stream.output_frames(), 1000);
    Block joined = Block::zeros(1, 1000);
    int64_t at = 0;
    while (!stream.done()) {
        const Block piece = stream.next();
        std::copy_n(piece.row(0), piece.frames(), joined.row(0) + at);
        at += piece.frames();
        // At 1/1 every output frame uses up one input frame, so both counts stay level after each
        // piece.
        EXPECT_EQ(stream.consumed_frames(), at);
    }
    // 1000 frames in chunks of 300 are read as 300, 300, 300 and 100.
    EXPECT_EQ(reads, 4);
    EXPECT_TRUE(same_bits(joined, x));
    EXPECT_THROW(stream.next(), std::logic_error);
}

TEST(StreamedResample, PollsTheTokenBeforeEveryBlockAndRefusesBadShapes) {
    CancelToken token;
    token.cancel();
    try {
        // The label passed in comes back as the text of Cancelled.
        resample_streamed(noise_block(1, 100, 1), {1, 2}, 10, &token, "Pitch & Mod");
        FAIL() << "no Cancelled";
    } catch (const Cancelled& e) {
        EXPECT_STREQ(e.what(), "Pitch & Mod");
    }
    const FrameReader none = [](int64_t, int64_t) { return Block(); };
    EXPECT_THROW(StreamedResample({0, 1}, 10, 10, none), std::invalid_argument);
    EXPECT_THROW(StreamedResample({1, 2}, -1, 10, none), std::invalid_argument);
}

}  // namespace
}  // namespace pellisar
