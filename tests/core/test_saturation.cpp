/*
 * Checks the two saturation curves: a tube exciter that adds drive times the square of each sample
 * less a per-channel offset, and a tanh soft clip. The offsets come from a first pass,
 * tube_dc_offsets, which reads the region through a callback and averages the squares. They must
 * be measured over the whole region before any chunk is processed, and the same values handed to
 * each chunk. The other tests cover cancelling, an empty region and non-finite samples.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "helpers_dsp/saturation.h"

namespace pellisar {
namespace {

Block saturation_ramp_block(int64_t channels, int64_t frames, float scale) {
    Block b(channels, frames);
    // Before scaling, channel 0 cycles through −8 … 8 and channel 1 through −8 … 24, so their mean
    // squares differ and swapped channels would fail.
    for (int64_t c = 0; c < channels; ++c)
        for (int64_t i = 0; i < frames; ++i) b.at(c, i) = scale * static_cast<float>((c + 1) * (i % 17) - 8) / 17.0f;
    return b;
}

TEST(TubeDcOffsets, IsTheRegionMeanOfSquaresWhateverTheChunkSize) {
    const Block region = saturation_ramp_block(2, 1000, 0.9f);
    std::vector<double> expected(2, 0.0);
    for (int64_t c = 0; c < 2; ++c) {
        for (int64_t i = 0; i < 1000; ++i) expected[c] += double(region.at(c, i)) * region.at(c, i);
        expected[c] /= 1000.0;
    }
    // The reader is given a start and an end frame, while sub takes a start and a length.
    const RegionReader read = [&](int64_t s, int64_t e) { return Block::copy_of(region.view().sub(s, e - s)); };
    // 7 leaves a short last chunk of 6 frames, and 5000 is larger than the whole region.
    for (int64_t chunk : {1, 7, 256, 1000, 5000}) {
        std::vector<double> fractions;
        const auto dc = tube_dc_offsets(read, 1000, 2, chunk, nullptr, [&](double f) { fractions.push_back(f); });
        ASSERT_EQ(dc.size(), 2u);
        for (int c = 0; c < 2; ++c) EXPECT_NEAR(dc[c], expected[c], 1e-12) << "chunk " << chunk;
        ASSERT_FALSE(fractions.empty());
        EXPECT_DOUBLE_EQ(fractions.back(), 1.0);
        // Progress must rise strictly, with no fraction reported twice, and finish at exactly 1.
        for (size_t k = 1; k < fractions.size(); ++k) EXPECT_GT(fractions[k], fractions[k - 1]);
    }
}

TEST(TubeDcOffsets, CancelledTokenRaisesSaturate) {
    CancelToken token;
    token.cancel();
    const RegionReader read = [](int64_t s, int64_t e) { return Block::zeros(1, e - s); };
    try {
        (void)tube_dc_offsets(read, 100, 1, 10, &token);
        FAIL() << "not cancelled";
    } catch (const Cancelled& e) {
        // The exception's text is the name of the operation that was cancelled.
        EXPECT_STREQ(e.what(), "Saturate");
    }
}

TEST(TubeDcOffsets, EmptyRegionGivesZeros) {
    const RegionReader read = [](int64_t s, int64_t e) { return Block::zeros(2, e - s); };
    const auto dc = tube_dc_offsets(read, 0, 2, 10);
    // With no frames the mean would be 0/0, so zeros are expected rather than NaN.
    EXPECT_EQ(dc, std::vector<double>(2, 0.0));
}

TEST(TubeExciter, AddsTheSquareLessTheOffset) {
    Block b(1, 3);
    b.at(0, 0) = 0.5f;
    b.at(0, 1) = -0.5f;
    b.at(0, 2) = 0.0f;
    const auto y = tube_exciter_block(b, 0.2, {0.25});
    // At ±0.5 the square equals the offset 0.25 and the sample is unchanged; at 0 the result is
    // 0.2 · (0 − 0.25) = −0.05.
    EXPECT_NEAR(y[0][0], 0.5, 1e-12);
    EXPECT_NEAR(y[0][1], -0.5, 1e-12);
    EXPECT_NEAR(y[0][2], -0.05, 1e-12);
}

// A region quiet in its first half and loud in its second, processed in chunks with the
// region's offsets, equals the whole-region result: no step at any seam.
TEST(TubeExciter, ChunksWithTheRegionOffsetsEqualTheWholeRegion) {
    const int64_t frames = 4096;
    Block region(1, frames);
    for (int64_t i = 0; i < frames; ++i)
        region.at(0, i) = static_cast<float>((i < frames / 2 ? 0.01 : 0.8) * std::sin(0.05 * static_cast<double>(i)));
    const RegionReader read = [&](int64_t s, int64_t e) { return Block::copy_of(region.view().sub(s, e - s)); };
    // The loud half alone has a mean square near 0.32 and the quiet half almost none. Offsets
    // taken per chunk would therefore shift the output by up to about 0.7 · 0.32 = 0.22 between
    // chunks.
    const auto dc = tube_dc_offsets(read, frames, 1, 512);
    const auto whole = tube_exciter_block(region, 0.7, dc);
    for (int64_t chunk : {333, 512, 1000}) {
        std::vector<double> joined;
        for (int64_t s = 0; s < frames; s += chunk) {
            const auto part = tube_exciter_block(region.view().sub(s, chunk), 0.7, dc);
            joined.insert(joined.end(), part[0].begin(), part[0].end());
        }
        ASSERT_EQ(joined.size(), whole[0].size());
        for (size_t i = 0; i < joined.size(); ++i) ASSERT_EQ(joined[i], whole[0][i]) << "chunk " << chunk;
    }
}

TEST(TubeExciter, RemovesTheDcThatSquaringWouldAdd) {
    const int64_t frames = 48000;
    Block b(1, frames);
    for (int64_t i = 0; i < frames; ++i) b.at(0, i) = static_cast<float>(0.8 * std::sin(2.0 * std::numbers::pi * 100.0 * i / 48000.0));
    const RegionReader read = [&](int64_t s, int64_t e) { return Block::copy_of(b.view().sub(s, e - s)); };
    const auto dc = tube_dc_offsets(read, frames, 1, 10000);
    const auto y = tube_exciter_block(b, 1.0, dc);
    double mean = 0.0;
    for (double v : y[0]) mean += v;
    // The sine runs for 100 whole cycles, so its own mean is zero; its square averages 0.32, which
    // the offset has to cancel.
    EXPECT_NEAR(mean / frames, 0.0, 1e-6);
}

TEST(SoftClip, IsBoundedOddAndSoftAtDriveOne) {
    Block b(1, 201);
    for (int64_t i = 0; i < 201; ++i) b.at(0, i) = static_cast<float>(i - 100) / 10.0f;  // −10 … 10
    for (double drive : {1.0, 4.0, 50.0}) {
        const auto y = soft_clip_block(b, drive);
        for (int64_t i = 0; i < 201; ++i) {
            EXPECT_LE(std::fabs(y[0][i]), 1.0);
            // The ramp is symmetric about index 100, so samples i and 200 − i are negatives of
            // each other.
            EXPECT_DOUBLE_EQ(y[0][i], -y[0][200 - i]) << "odd at " << i;
        }
    }
    const auto gentle = soft_clip_block(b, 1.0);
    EXPECT_LT(gentle[0][110], 1.0);  // x = 1 is already softened
    EXPECT_NEAR(gentle[0][110], std::tanh(1.0), 1e-12);
}

TEST(SoftClip, NonFiniteInputNeverLeaks) {
    Block b(1, 3);
    b.at(0, 0) = INFINITY;
    b.at(0, 1) = NAN;
    b.at(0, 2) = -INFINITY;
    // 1e300 is close to the top of the double range, so even a finite sample could overflow once
    // squared and multiplied by it.
    for (double drive : {1.0, 1e300}) {
        const auto clipped = soft_clip_block(b, drive);
        for (double v : clipped[0]) EXPECT_TRUE(std::isfinite(v));
        const auto excited = tube_exciter_block(b, drive, {0.0});
        for (double v : excited[0]) EXPECT_TRUE(std::isfinite(v));
    }
}

}  // namespace
}  // namespace pellisar
