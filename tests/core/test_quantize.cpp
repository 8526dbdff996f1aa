/*
 * Float samples are rounded to the codes of a PCM depth and come back as floats, and these tests
 * pin the rounding, the limits and the dither. Single values go through a table of exact results,
 * while whole blocks are compared bit for bit or scaled back to codes and checked as integers.
 * Dither draws its noise from a generator passed by pointer, so equal seeds must give equal
 * blocks, and each call moves that generator on. The last test ties the rounding to the PCM
 * encoder, which has to take the same decision about noise.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "helpers_dsp/wav_codec/pcm_encode.h"
#include "helpers_dsp/wav_codec/quantize.h"
#include "helpers_dsp/wav_codec/wav_format.h"

using namespace pellisar;

namespace {

Block quantize_mono(const std::vector<float>& x) {
    Block b(1, static_cast<int64_t>(x.size()));
    std::copy(x.begin(), x.end(), b.row(0));
    return b;
}

// Channel c runs at c + 1 times the base frequency, so swapped channels would show. The 0.99 peak
// keeps the samples inside the code range, so limiting plays no part at 8, 16 or 24 bits.
Block sine_ramp_block(int64_t channels, int64_t frames) {
    Block b(channels, frames);
    for (int64_t c = 0; c < channels; ++c)
        for (int64_t f = 0; f < frames; ++f)
            b.at(c, f) = static_cast<float>(std::sin(0.001 * static_cast<double>(f * (c + 1))) * 0.99);
    return b;
}

// Compares bytes, not values: 0.0 and -0.0 count as different, and a NaN equals itself. The size
// test comes first because memcmp must not be given a null pointer, even for zero bytes.
bool same_block_bits(const Block& a, const Block& b) {
    return a.channels() == b.channels() && a.frames() == b.frames() &&
           (a.size() == 0 || std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0);
}

}  // namespace

struct QuantizeCase {
    float in;
    int bits;
    float out;
};

class QuantizeValues : public ::testing::TestWithParam<QuantizeCase> {};

// Exact float equality works here because a code of up to 24 bits divided by a power of two fits a
// float without rounding.
TEST_P(QuantizeValues, RoundsHalfToEvenAndLimitsToTheCodeRange) {
    const QuantizeCase& c = GetParam();
    EXPECT_EQ(quantize_to_depth(quantize_mono({c.in}), c.bits).at(0, 0), c.out) << c.in << " at " << c.bits;
}

// For 0.3 at 8 bits, 0.3 × 128 = 38.4 goes to code 38. The range is lopsided: -1.0 has a code of
// its own, but 1.0 at 16 bits would be 32768 and stops at 32767. Infinities end at the same
// limits, and NaN, which has no nearest code, becomes silence.
INSTANTIATE_TEST_SUITE_P(
    Depths, QuantizeValues,
    ::testing::Values(QuantizeCase{0.3f, 8, 38.0f / 128.0f}, QuantizeCase{1.0f, 16, 32767.0f / 32768.0f},
                      QuantizeCase{-1.0f, 16, -1.0f}, QuantizeCase{-1.5f, 8, -1.0f}, QuantizeCase{7.0f, 24, 8388607.0f / 8388608.0f},
                      QuantizeCase{2.5f / 128.0f, 8, 2.0f / 128.0f},   // exact half: to the even code
                      QuantizeCase{3.5f / 128.0f, 8, 4.0f / 128.0f},
                      QuantizeCase{-2.5f / 128.0f, 8, -2.0f / 128.0f},
                      QuantizeCase{0.5f / 32768.0f, 16, 0.0f},
                      QuantizeCase{1.0f, 32, 1.0f},  // 2147483647 ÷ 2^31 rounds to 1.0 as a float
                      QuantizeCase{std::numeric_limits<float>::infinity(), 16, 32767.0f / 32768.0f},
                      QuantizeCase{-std::numeric_limits<float>::infinity(), 8, -1.0f},
                      QuantizeCase{std::numeric_limits<float>::quiet_NaN(), 16, 0.0f}));

TEST(QuantizeToDepth, OtherDepthsComeBackUnchanged) {
    const Block x = sine_ramp_block(2, 100);
    for (int bits : {0, 12, 20, 64}) EXPECT_TRUE(same_block_bits(quantize_to_depth(x, bits), x)) << bits;
    // Asking for dither makes no difference at such a depth: no noise may be added when no
    // rounding follows.
    EXPECT_TRUE(same_block_bits(quantize_to_depth(x, 12, true), x));
}

TEST(QuantizeToDepth, ResultsLieOnTheLatticeAndRequantiseToThemselves) {
    const Block x = sine_ramp_block(2, 5000);
    for (int bits : {8, 16, 24}) {
        const double scale = pcm_scale(bits);
        DitherRng rng(11);
        const Block q = quantize_to_depth(x, bits, true, &rng);
        for (int64_t c = 0; c < 2; ++c)
            for (int64_t f = 0; f < q.frames(); ++f) {
                // The product is formed in double, so it is exact and a sample off the lattice
                // can't be rounded onto it by the check itself.
                const double code = q.at(c, f) * scale;
                ASSERT_EQ(code, std::nearbyint(code)) << bits << " " << f;
            }
        // The second pass has no dither, so a change here would mean that rounding moves values
        // which are already codes.
        EXPECT_TRUE(same_block_bits(quantize_to_depth(q, bits), q)) << bits;
    }
}

TEST(QuantizeToDepth, DitherStaysWithinOneStepAndFollowsTheGenerator) {
    const int64_t n = 20000;
    Block x(2, n);
    x.fill(0.1234f);
    const double scale = 32768.0;
    // Two generators share a seed and the third differs, which separates noise that repeats from
    // noise that ignores its generator.
    DitherRng a(5), b(5), c(6);
    const Block qa = quantize_to_depth(x, 16, true, &a);
    EXPECT_TRUE(same_block_bits(qa, quantize_to_depth(x, 16, true, &b)));
    EXPECT_FALSE(same_block_bits(qa, quantize_to_depth(x, 16, true, &c)));
    // Without a generator two identical calls must still differ, so the noise can't restart from a
    // fixed state on each call.
    EXPECT_FALSE(same_block_bits(quantize_to_depth(x, 16, true), quantize_to_depth(x, 16, true)));

    // ±1 LSB of triangular noise before rounding: within 1.5 steps of the input, the
    // mean unbiased, and both neighbours of the input's code in use.
    const double exact = 0.1234f * scale;
    // The input sits at 0.1234 × 32768 ≈ 4043.57, so the nearest code is 4044 and the other
    // neighbour 4043. Noise below about -0.07 is enough to reach 4043, which happens for roughly
    // 43% of samples.
    double sum = 0.0;
    int64_t off_nearest = 0;
    for (int64_t ch = 0; ch < 2; ++ch)
        for (int64_t f = 0; f < n; ++f) {
            const double code = qa.at(ch, f) * scale;
            ASSERT_LE(std::abs(code - exact), 1.5);
            sum += code;
            if (code != std::nearbyint(exact)) ++off_nearest;
        }
    // The error of one sample has a standard deviation of about half a step, so the mean of 40000
    // strays by about 0.0025. The 0.02 tolerance leaves wide room for chance but still catches a
    // steady bias.
    EXPECT_NEAR(sum / static_cast<double>(2 * n), exact, 0.02);
    EXPECT_GT(off_nearest, n / 10);
    // Without dither every sample takes the nearest code.
    const Block plain = quantize_to_depth(x, 16);
    for (int64_t f = 0; f < n; ++f) ASSERT_EQ(plain.at(1, f) * scale, std::nearbyint(exact));
}

// An empty block must keep its channel count, and a view must be read from its own first frame:
// frame 0 of the result comes from frame 10 of x.
TEST(QuantizeToDepth, KeepsTheShapeOfEmptyAndViewedBlocks) {
    const Block empty = quantize_to_depth(Block::zeros(3, 0), 16, true);
    EXPECT_EQ(empty.channels(), 3);
    EXPECT_EQ(empty.frames(), 0);
    const Block x = sine_ramp_block(2, 50);
    const Block part = quantize_to_depth(x.view().sub(10, 20), 8);
    ASSERT_EQ(part.frames(), 20);
    EXPECT_EQ(part.at(1, 0), static_cast<float>(std::nearbyint(x.at(1, 10) * 128.0) / 128.0));
}

// One dither rule for Convert and the writer: a sample already on the target lattice
// takes no noise, so digital silence stays silent, and converting and then saving
// with dither gives the codes that saving the same samples with dither gives.
TEST(QuantizeToDepth, SamplesOnTheTargetLatticeTakeNoDither) {
    for (int bits : {8, 16, 24}) {
        SCOPED_TRACE(bits);
        const double scale = pcm_scale(bits);
        DitherRng rng(3);
        const Block silence = Block::zeros(2, 4096);
        EXPECT_TRUE(same_block_bits(quantize_to_depth(silence, bits, true, &rng), silence));

        Block on_lattice(2, 4096);
        // The codes run from -100 to 99, so they fit even 8 bits and limiting can't alter them.
        for (int64_t c = 0; c < 2; ++c)
            for (int64_t f = 0; f < 4096; ++f)
                on_lattice.at(c, f) = static_cast<float>(static_cast<double>((f * 7 + c) % 200 - 100) / scale);
        const Block converted = quantize_to_depth(on_lattice, bits, true, &rng);
        EXPECT_TRUE(same_block_bits(converted, on_lattice));
        DitherRng writer_rng(4);
        // The left side encodes with dither on and the right with it off. Equal bytes prove that
        // the encoder added nothing to samples already on the lattice.
        EXPECT_EQ(encode_pcm(converted, bits, false, true, &writer_rng), encode_pcm(on_lattice, bits, false, false));
    }
    // Off the lattice the noise is still there: a constant between two codes uses both.
    Block between(1, 4096);
    // Exactly halfway, so plain rounding would send each sample to the even code 100. Any 101
    // therefore comes from noise.
    between.fill(static_cast<float>(100.5 / 32768.0));
    DitherRng rng(9);
    const Block q = quantize_to_depth(between, 16, true, &rng);
    int64_t low = 0, high = 0;
    for (int64_t f = 0; f < q.frames(); ++f) {
        low += q.at(0, f) * 32768.0 <= 100.0;
        high += q.at(0, f) * 32768.0 >= 101.0;
    }
    EXPECT_GT(low, 0);
    EXPECT_GT(high, 0);
}
