/*
 * Checks an equal-power crossfade from a tail into pre-loop audio, and checks that the same blend
 * made in parts equals the blend made in one call. The first tests probe end points, weights,
 * empty input and mismatched shapes directly. For the chunked comparison, repeatable noise is
 * blended piece by piece, joined again and compared sample for sample with the whole-block
 * functions, so rounding differences count as failures.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <stdexcept>

#include "common/block.h"
#include "helpers_dsp/combine.h"
#include "helpers_dsp/seam_crossfade.h"
#include "test_plan_fixtures.h"

namespace pellisar {
namespace {

using test::constant_block;

TEST(SeamCrossfade, StartsOnTheTailAndEndsOnThePreLoopAudio) {
    Block tail(2, 6), pre(2, 6);
    for (int64_t c = 0; c < 2; ++c)
        for (int64_t f = 0; f < 6; ++f) {
            // The tail is positive and the other block negative, with a per-channel offset, so a
            // swapped source or channel shows: tail(1, 0) is 1.1 and pre(1, 5) is -1.3.
            tail.at(c, f) = 0.1f * static_cast<float>(f + 1) + static_cast<float>(c);
            pre.at(c, f) = -0.05f * static_cast<float>(f + 1) - static_cast<float>(c);
        }
    const Block out = crossfade_seam(tail, pre);
    ASSERT_EQ(out.channels(), 2);
    ASSERT_EQ(out.frames(), 6);
    for (int64_t c = 0; c < 2; ++c) {
        EXPECT_FLOAT_EQ(out.at(c, 0), tail.at(c, 0));
        EXPECT_FLOAT_EQ(out.at(c, 5), pre.at(c, 5));
    }
}

TEST(SeamCrossfade, WeightsHaveEqualPowerAtEveryFrame) {
    // With tail = 1 and pre = 0 the output is the falling weight, and the other way
    // round the rising one.
    const int64_t n = 9;
    const Block fall = crossfade_seam(constant_block(1, n, 1.0f), constant_block(1, n, 0.0f));
    const Block rise = crossfade_seam(constant_block(1, n, 0.0f), constant_block(1, n, 1.0f));
    for (int64_t i = 0; i < n; ++i) {
        // Dividing by n - 1 puts both ends on the ramp: frame 0 gives 0, frame 8 gives 1, and
        // frame 4 gives 0.5, where both weights are about 0.7071.
        const double r = static_cast<double>(i) / static_cast<double>(n - 1);
        EXPECT_NEAR(rise.at(0, i), std::sin(std::numbers::pi * r / 2.0), 1e-6) << i;
        EXPECT_NEAR(double(fall.at(0, i)) * fall.at(0, i) + double(rise.at(0, i)) * rise.at(0, i), 1.0, 1e-6) << i;
    }
}

TEST(SeamCrossfade, EmptyBlocksGiveTheTail) {
    const Block out = crossfade_seam(Block(3, 0), Block(3, 0));
    EXPECT_EQ(out.channels(), 3);
    EXPECT_EQ(out.frames(), 0);
}

TEST(SeamCrossfade, RefusesBlocksOfDifferentShapes) {
    EXPECT_THROW(crossfade_seam(Block::zeros(1, 4), Block::zeros(1, 5)), std::invalid_argument);
    EXPECT_THROW(crossfade_seam(Block::zeros(1, 4), Block::zeros(2, 4)), std::invalid_argument);
}

Block seam_noise(int64_t channels, int64_t frames, uint32_t seed) {
    Block b(channels, frames);
    for (size_t i = 0; i < b.size(); ++i) {
        // The unsigned arithmetic wraps modulo 2^32 by definition, so a seed gives the same noise
        // on every platform. Dropping the low 8 bits leaves 24, which a float holds exactly, and
        // the scaling then maps them to [-1, 1).
        seed = seed * 1664525u + 1013904223u;
        b.data()[i] = static_cast<float>(seed >> 8) / 8388608.0f - 1.0f;
    }
    return b;
}

// The chunks of a crossfade made one by one, joined.
Block crossfade_in_chunks(ConstBlockView falling, double fg, ConstBlockView rising, double rg, int64_t chunk,
                          std::string_view shape) {
    const int64_t n = falling.frames;
    Block out(falling.channels, n);
    for (int64_t pos = 0; pos < n; pos += chunk) {
        // The last chunk may be short: 1001 frames in chunks of 97 leave 31 for the final call.
        const int64_t count = std::min(chunk, n - pos);
        // Each part gets the full length n and its own position, because the weights depend on the
        // place in the whole fade, not in the chunk.
        const Block part = crossfade_part(falling.sub(pos, count), fg, rising.sub(pos, count), rg, n, pos, shape);
        for (int64_t c = 0; c < falling.channels; ++c) std::copy_n(part.row(c), count, out.row(c) + pos);
    }
    return out;
}

void expect_same_samples(const Block& a, const Block& b) {
    ASSERT_EQ(a.channels(), b.channels());
    ASSERT_EQ(a.frames(), b.frames());
    for (size_t i = 0; i < a.size(); ++i) ASSERT_EQ(a.data()[i], b.data()[i]) << i;
}

TEST(CrossfadePart, ChunkByChunkEqualsTheWholeBlend) {
    const Block a = seam_noise(2, 1001, 1);
    const Block b = seam_noise(2, 1001, 2);
    expect_same_samples(crossfade_in_chunks(a, 1.0, b, 1.0, 97, "sine"), crossfade_seam(a, b));
    expect_same_samples(crossfade_in_chunks(a, 1.0, b, 1.0, 250, "s_curve"), crossfade_pair(a, b, "s_curve"));
    expect_same_samples(crossfade_in_chunks(a, 0.5, b, 2.0, 333, "exponential"),
                        combine_blocks(a, b, "crossfade", 0.5, 2.0, "exponential"));
}

TEST(CrossfadePart, RefusesAPartOutsideTheCrossfade) {
    const Block a = Block::zeros(1, 10);
    // The part has 10 frames: from position 6 it would end at 16, past the 15-frame fade, while
    // from 5 it ends exactly at 15 and is accepted.
    EXPECT_THROW(crossfade_part(a, 1.0, a, 1.0, 15, 6, "linear"), std::invalid_argument);
    EXPECT_THROW(crossfade_part(a, 1.0, a, 1.0, 15, -1, "linear"), std::invalid_argument);
    EXPECT_NO_THROW(crossfade_part(a, 1.0, a, 1.0, 15, 5, "linear"));
}

}  // namespace
}  // namespace pellisar
