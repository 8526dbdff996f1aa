#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include <cstdint>
#include <limits>
#include <vector>

#include "common/block.h"
#include "helpers_dsp/wav_codec/dither.h"
#include "helpers_dsp/wav_codec/pcm_encode.h"

using namespace pellisar;

TEST(TpdfDither, IsTriangularWithinOneLsbAndZeroMean) {
    DitherRng rng(7);
    const double lsb = 1.0 / 32768.0;
    const auto noise = tpdf_dither(200000, lsb, &rng);
    ASSERT_EQ(noise.size(), 200000u);
    double sum = 0.0, sum_sq = 0.0;
    int64_t inner_half = 0;
    for (float x : noise) {
        ASSERT_GT(x, -lsb);
        ASSERT_LT(x, lsb);
        sum += x / lsb;
        sum_sq += (x / lsb) * (x / lsb);
        if (std::abs(x) < lsb / 2) ++inner_half;
    }
    const double n = static_cast<double>(noise.size());
    EXPECT_NEAR(sum / n, 0.0, 0.01);
    // A triangle on (−1, 1) has variance 1/6 and puts 3/4 of its mass inside ±1/2
    // (a uniform would give 1/3 and 1/2).
    EXPECT_NEAR(sum_sq / n, 1.0 / 6.0, 0.005);
    EXPECT_NEAR(static_cast<double>(inner_half) / n, 0.75, 0.01);
}

TEST(TpdfDither, SeededStreamsRepeatAndDefaultStreamsDiffer) {
    DitherRng a(42), b(42), c(43);
    const auto x = tpdf_dither(64, 1.0, &a);
    EXPECT_EQ(x, tpdf_dither(64, 1.0, &b));
    EXPECT_NE(x, tpdf_dither(64, 1.0, &c));
    EXPECT_NE(tpdf_dither(64, 1.0), tpdf_dither(64, 1.0));
    EXPECT_TRUE(tpdf_dither(0, 1.0).empty());
}

TEST(TpdfDither, AddsInPlaceWithTheSameStream) {
    DitherRng a(5), b(5);
    std::vector<double> x(16, 0.25);
    add_tpdf_dither(x.data(), 16, 0.5, a);
    const auto noise = tpdf_dither(16, 0.5, &b);
    for (size_t i = 0; i < x.size(); ++i) EXPECT_NEAR(x[i], 0.25 + noise[i], 1e-7);
}

namespace {

uint64_t fnv1a(const void* data, size_t n, uint64_t h = 0xcbf29ce484222325ull) {
    const auto* p = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 0x100000001b3ull;
    return h;
}

}  // namespace

// A saved file's dithered bytes depend on its seed only: the noise of a seed, and the
// codes it gives, must not move when the loops that make them are reworked. The
// checksums are those of the first form of both; a change of them changes every
// dithered file saved with a known seed.
TEST(TpdfDither, ASeedsNoiseAndItsCodesStayTheSameFromBuildToBuild) {
    DitherRng rng(2024);
    std::vector<double> noise(10003);
    rng.fill_triangular(noise.data(), 5001);  // ragged: the lanes' last step only partly used
    rng.fill_triangular(noise.data() + 5001, 5002);
    EXPECT_EQ(fnv1a(noise.data(), noise.size() * sizeof(double)), 10127797426225507995ull);

    Block samples(2, 4099);
    for (int64_t c = 0; c < 2; ++c)
        for (int64_t f = 0; f < samples.frames(); ++f) {
            const double x = std::sin(0.001 * static_cast<double>(f * (c + 3))) * 1.02;  // clips at the peaks
            samples.at(c, f) = static_cast<float>(f % 97 == 0 ? 0.25 : x);              // some on the lattice
        }
    samples.at(1, 17) = std::numeric_limits<float>::quiet_NaN();
    for (const int bits : {16, 24}) {
        DitherRng codes_rng(99);
        const std::vector<uint8_t> bytes = encode_pcm(samples.view(), bits, false, true, &codes_rng);
        EXPECT_EQ(fnv1a(bytes.data(), bytes.size()), bits == 16 ? 15032733207862522450ull : 2361550711163931777ull)
            << bits << "-bit";
    }
}
