/*
 * Checks fast convolution against a plain double loop, then the impulse-response effect built
 * around convolution: its length, wet/dry mix, peak matching, gain and refusals. Random inputs
 * come from generators with fixed seeds, so a failure repeats on the next run. The effect tests
 * mostly use rows short enough to work out by hand, turned into blocks by block_from. A full
 * convolution of n and m samples has n + m − 1, which is where the expected lengths come from.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <stdexcept>
#include <vector>

#include "helpers_dsp/convolve_ir.h"
#include "helpers_dsp/fft_convolve.h"

namespace pellisar {
namespace {

// The reference answer, straight from the definition: each product x[i] · h[j] lands at i + j, so
// {1, 2} with {3, 4} gives {3, 10, 8}. Empty input returns early because the size formula does not
// hold there: 0 and 3 samples would give two zeros instead of nothing.
std::vector<double> convolution_direct_convolve(const std::vector<double>& x, const std::vector<double>& h) {
    if (x.empty() || h.empty()) return {};
    std::vector<double> y(x.size() + h.size() - 1, 0.0);
    for (size_t i = 0; i < x.size(); ++i)
        for (size_t j = 0; j < h.size(); ++j) y[i + j] += x[i] * h[j];
    return y;
}

std::vector<double> convolution_random_row(size_t n, std::mt19937& rng) {
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    std::vector<double> v(n);
    for (auto& s : v) s = u(rng);
    return v;
}

// Rows are channels. The first row sets the frame count for the whole block, so all rows must have
// the same length.
Block block_from(const std::vector<std::vector<float>>& rows) {
    Block b(static_cast<int64_t>(rows.size()), rows.empty() ? 0 : static_cast<int64_t>(rows[0].size()));
    for (size_t c = 0; c < rows.size(); ++c) std::copy(rows[c].begin(), rows[c].end(), b.row(static_cast<int64_t>(c)));
    return b;
}

struct Sizes {
    size_t n;
    size_t m;
};

class FftConvolveSizes : public ::testing::TestWithParam<Sizes> {};

TEST_P(FftConvolveSizes, EqualsDirectConvolution) {
    // The seed depends on both sizes and on their order: (9, 1) gives 1180 and (1, 9) gives 140.
    // Both rows draw from the one generator, so x must be made before h to keep the same data.
    std::mt19937 rng(static_cast<unsigned>(GetParam().n * 131 + GetParam().m));
    const auto x = convolution_random_row(GetParam().n, rng);
    const auto h = convolution_random_row(GetParam().m, rng);
    const auto fast = fft_convolve(x, h);
    const auto slow = convolution_direct_convolve(x, h);
    // Stops the test on a size mismatch, since the loop below indexes both results by the length
    // of one.
    ASSERT_EQ(fast.size(), slow.size());
    for (size_t i = 0; i < fast.size(); ++i) EXPECT_NEAR(fast[i], slow[i], 1e-10) << "at " << i;
}

// Covers single samples, either input being the longer one, equal lengths, and sizes on and off
// powers of two.
INSTANTIATE_TEST_SUITE_P(Table, FftConvolveSizes,
                         ::testing::Values(Sizes{1, 1}, Sizes{1, 9}, Sizes{9, 1}, Sizes{17, 5}, Sizes{5, 17},
                                           Sizes{300, 7}, Sizes{1000, 33}, Sizes{2500, 600}, Sizes{64, 64}));

TEST(FftConvolve, EmptyInputGivesNothing) {
    const std::vector<double> x{1.0, 2.0};
    EXPECT_TRUE(fft_convolve({}, x).empty());
    EXPECT_TRUE(fft_convolve(x, {}).empty());
}

TEST(ConvolveIr, ImpulseThroughTheResponseGivesTheResponse) {
    const Block audio = block_from({{1.0f, 0.0f, 0.0f}});
    const Block ir = block_from({{0.5f, -0.25f, 0.125f, 0.0625f}});
    const Block out = convolve_ir(audio, ir, 1.0, 1.0, /*normalise=*/false, /*keep_tail=*/true);
    // 3 + 4 − 1 = 6 frames: the four of the response, then two zeros from the silent frames after
    // the impulse.
    ASSERT_EQ(out.frames(), 6);
    const float expected[] = {0.5f, -0.25f, 0.125f, 0.0625f, 0.0f, 0.0f};
    for (int i = 0; i < 6; ++i) EXPECT_NEAR(out.at(0, i), expected[i], 1e-7f);
}

TEST(ConvolveIr, UnitImpulseResponseReturnsTheAudio) {
    const Block audio = block_from({{0.1f, -0.7f, 0.3f, 0.2f}, {0.0f, 0.5f, -0.5f, 0.25f}});
    const Block ir = block_from({{1.0f}, {1.0f}});
    // A one-frame response adds no tail, 4 + 1 − 1 = 4, and its peak equals the audio's, so
    // matching peaks would change nothing either.
    const Block out = convolve_ir(audio, ir);
    ASSERT_EQ(out.channels(), 2);
    ASSERT_EQ(out.frames(), 4);
    for (int64_t c = 0; c < 2; ++c)
        for (int64_t i = 0; i < 4; ++i) EXPECT_NEAR(out.at(c, i), audio.at(c, i), 1e-6f);
}

TEST(ConvolveIr, DroppedTailKeepsTheAudioLength) {
    const Block audio = block_from({{0.1f, -0.7f, 0.3f, 0.2f, 0.9f}});
    const Block ir = block_from({{0.3f, 0.2f, 0.1f}});
    EXPECT_EQ(convolve_ir(audio, ir, 1.0, 1.0, true, false).frames(), 5);
    EXPECT_EQ(convolve_ir(audio, ir, 1.0, 1.0, true, true).frames(), 7);
}

TEST(ConvolveIr, MixZeroKeepsTheAudioFollowedByZeros) {
    const Block audio = block_from({{0.1f, -0.7f, 0.3f}});
    const Block ir = block_from({{0.3f, 0.2f, 0.1f, 0.4f}});
    // With no wet signal the tail still lengthens the result, 3 + 4 − 1 = 6, but there is no audio
    // to fill the last three frames.
    const Block out = convolve_ir(audio, ir, 0.0, 1.0, true, true);
    ASSERT_EQ(out.frames(), 6);
    for (int i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(out.at(0, i), audio.at(0, i));
    for (int i = 3; i < 6; ++i) EXPECT_EQ(out.at(0, i), 0.0f);
}

TEST(ConvolveIr, NormaliseMatchesTheWetPeakToTheAudioPeakThenAppliesGain) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> u(-0.8f, 0.8f);
    std::vector<float> a(200), r(50);
    for (auto& s : a) s = u(rng);
    for (auto& s : r) s = u(rng);
    const Block audio = block_from({a});
    const Block ir = block_from({r});
    const Block out = convolve_ir(audio, ir, 1.0, 0.5, true, true);
    float audio_peak = 0.0f, out_peak = 0.0f;
    for (float s : a) audio_peak = std::max(audio_peak, std::fabs(s));
    // The peak is searched over the tail too, 249 frames in all, because the loudest wet sample
    // may fall after the audio ends.
    for (int64_t i = 0; i < out.frames(); ++i) out_peak = std::max(out_peak, std::fabs(out.at(0, i)));
    EXPECT_NEAR(out_peak, 0.5f * audio_peak, 1e-5f);
}

TEST(ConvolveIr, MixIsClampedToTheUnitRange) {
    const Block audio = block_from({{0.5f, 0.25f}});
    const Block ir = block_from({{0.0f, 1.0f}});  // a one-frame delay
    // The wet signal is {0, 0.5, 0.25}, so a mix held at 1 starts with 0. A linear blend left at 3
    // would start with −2 · 0.5 = −1.
    const Block over = convolve_ir(audio, ir, 3.0, 1.0, false, true);
    EXPECT_FLOAT_EQ(over.at(0, 0), 0.0f);
    EXPECT_FLOAT_EQ(over.at(0, 1), 0.5f);
    // Held at 0 this is the dry 0.5; a linear blend left at −1 would give 2 · 0.5 = 1.
    const Block under = convolve_ir(audio, ir, -1.0, 1.0, false, true);
    EXPECT_FLOAT_EQ(under.at(0, 0), 0.5f);
}

TEST(ConvolveIr, MismatchedChannelsAreRefused) {
    const Block audio = Block::zeros(2, 10);
    const Block ir = Block::zeros(1, 3);
    try {
        (void)convolve_ir(audio, ir);
        FAIL() << "no error";
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "convolve_ir needs matching channels, got 2 and 1");
    }
}

TEST(ConvolveIr, SilentOrEmptyInputStaysFinite) {
    const Block silent = Block::zeros(1, 100);
    const Block ir = block_from({{0.5f, 0.5f}});
    // Silence has a peak of zero on both the dry and the wet side, so a peak ratio would be 0 / 0;
    // the output must be plain zeros, not NaN.
    const Block out = convolve_ir(silent, ir);
    ASSERT_EQ(out.frames(), 101);
    for (int64_t i = 0; i < out.frames(); ++i) EXPECT_EQ(out.at(0, i), 0.0f);
    // No audio gives no frames, although the response alone has two.
    const Block none = convolve_ir(Block::zeros(1, 0), ir);
    EXPECT_EQ(none.frames(), 0);
    // An empty response keeps the audio's length; the samples are required to be finite, with no
    // particular value.
    const Block no_ir = convolve_ir(block_from({{0.5f, 0.5f}}), Block::zeros(1, 0));
    EXPECT_EQ(no_ir.frames(), 2);
    for (int64_t i = 0; i < no_ir.frames(); ++i) EXPECT_TRUE(std::isfinite(no_ir.at(0, i)));
}

}  // namespace
}  // namespace pellisar
