/*
 * Exercises a general recursive filter, cascades of second-order sections, their multi-channel
 * form and zero-phase filtering. The filters carry their state in caller-owned arrays, so several
 * tests split a signal over many calls and demand exactly the samples and state of one long run.
 * Others compare with closed-form responses or with a plain reference that runs one section at a
 * time. Exact comparison is used where the arithmetic must be identical, and a small tolerance
 * where the route differs.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <random>
#include <span>
#include <vector>

#include "helpers_dsp/signal/lfilter.h"
#include "helpers_dsp/signal/sos.h"
#include "helpers_dsp/signal/zero_phase.h"

using namespace pellisar;

namespace {

// The generator is seeded anew on each call, so equal arguments give equal noise and two filter
// routes can be fed the same input.
std::vector<double> signal_noise(size_t n, unsigned seed = 7) {
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> dist(-1.0, 1.0);
    std::vector<double> x(n);
    for (auto& v : x) v = dist(gen);
    return x;
}

// The fields are b0, b1, b2, a1, a2, with a leading a0 of 1 implied. The first section's gain at
// zero frequency is 0.8 / 0.7 and the second's is 0.4 / 1.6 = 0.25.
const std::vector<Biquad> TWO_SECTIONS = {{0.2, 0.4, 0.2, -0.6, 0.3}, {0.5, -0.2, 0.1, 0.4, 0.2}};

}  // namespace

TEST(Lfilter, FirImpulseResponseIsItsTaps) {
    const std::vector<double> b = {0.5, -1.0, 0.25};
    const std::vector<double> a = {1.0};
    // The state holds one value less than the longer coefficient list: two for three taps.
    std::vector<double> x(6, 0.0), y(6), z(2, 0.0);
    x[0] = 1.0;
    lfilter(b, a, x.data(), y.data(), 6, z);
    EXPECT_EQ(y, (std::vector<double>{0.5, -1.0, 0.25, 0.0, 0.0, 0.0}));
}

TEST(Lfilter, OnePoleDecaysGeometricallyAndNormalisesByA0) {
    // 2·y[n] = 2·x[n] + y[n−1]: y[n] = 0.5^n for a unit impulse.
    const std::vector<double> b = {2.0};
    const std::vector<double> a = {2.0, -1.0};
    std::vector<double> x(8, 0.0), z(1, 0.0);
    x[0] = 1.0;
    // Input and output are the same array, so this also covers filtering in place. Dividing by a0
    // = 2 turns the coefficients into b = 1 and a1 = -0.5, which halves the output at each step.
    lfilter(b, a, x.data(), x.data(), 8, z);
    for (int n = 0; n < 8; ++n) EXPECT_DOUBLE_EQ(x[n], std::pow(0.5, n));
}

TEST(Lfilter, UnusableCoefficientsCopyTheInput) {
    const std::vector<double> b = {1.0, 1.0};
    const std::vector<double> zero_a0 = {0.0, 1.0};
    const auto x = signal_noise(16);
    std::vector<double> y(16), z(1, 3.0);
    lfilter(b, zero_a0, x.data(), y.data(), 16, z);
    EXPECT_EQ(y, x);
    // The copy path leaves the state alone, so the starting value of 3 survives.
    EXPECT_EQ(z[0], 3.0);
    std::vector<double> short_z;
    // The coefficients are usable here, but the empty state array lacks the one value a
    // first-order filter needs, which leads to the same plain copy.
    lfilter(b, std::vector<double>{1.0, 0.5}, x.data(), y.data(), 16, short_z);
    EXPECT_EQ(y, x);
}

class SignalChunks : public ::testing::TestWithParam<int> {};

TEST_P(SignalChunks, LfilterChunkedEqualsWhole) {
    const std::vector<double> b = {0.1, 0.3, 0.3, 0.1};
    const std::vector<double> a = {1.0, -0.5, 0.25, -0.05};
    const auto x = signal_noise(1000);
    std::vector<double> whole(x.size()), chunked(x.size()), z1(3, 0.0), z2(3, 0.0);
    lfilter(b, a, x.data(), whole.data(), 1000, z1);
    const int step = GetParam();
    for (int start = 0; start < 1000; start += step) {
        const int n = std::min(step, 1000 - start);
        // z2 is passed on from call to call and never reset; that continuity makes the pieces join
        // without a seam. With a step of 7 the last call gets 1000 - 994 = 6 samples.
        lfilter(b, a, x.data() + start, chunked.data() + start, n, z2);
    }
    EXPECT_EQ(chunked, whole);
    EXPECT_EQ(z1, z2);
}

TEST_P(SignalChunks, SosfiltChunkedEqualsWhole) {
    auto whole = signal_noise(1000);
    auto chunked = whole;
    // Each section needs two state values, so two sections take four.
    std::vector<double> z1(4, 0.0), z2(4, 0.0);
    sosfilt(TWO_SECTIONS, whole.data(), 1000, z1);
    const int step = GetParam();
    for (int start = 0; start < 1000; start += step)
        sosfilt(TWO_SECTIONS, chunked.data() + start, std::min(step, 1000 - start), z2);
    EXPECT_EQ(chunked, whole);
}

// The steps run from one sample per call to the whole signal at once; 333 leaves a final call of a
// single sample.
INSTANTIATE_TEST_SUITE_P(Steps, SignalChunks, ::testing::Values(1, 2, 7, 64, 333, 1000));

TEST(Sosfilt, SectionsMatchTheGeneralFilterOfTheirProduct) {
    // (b of section 1) * (b of section 2) and the same for a, as one fourth-order filter.
    const auto& s = TWO_SECTIONS;
    // Cascading filters multiplies their polynomials, so each coefficient sums the products whose
    // delays add up to its index. For instance b[1] = 0.2 * -0.2 + 0.4 * 0.5 = 0.16, and a[1] =
    // -0.6 + 0.4 = -0.2.
    const std::vector<double> b = {s[0].b0 * s[1].b0, s[0].b0 * s[1].b1 + s[0].b1 * s[1].b0,
                                   s[0].b0 * s[1].b2 + s[0].b1 * s[1].b1 + s[0].b2 * s[1].b0,
                                   s[0].b1 * s[1].b2 + s[0].b2 * s[1].b1, s[0].b2 * s[1].b2};
    const std::vector<double> a = {1.0, s[0].a1 + s[1].a1, s[0].a2 + s[0].a1 * s[1].a1 + s[1].a2,
                                   s[0].a1 * s[1].a2 + s[0].a2 * s[1].a1, s[0].a2 * s[1].a2};
    auto x = signal_noise(500);
    std::vector<double> y(500), z(4, 0.0), zs(4, 0.0);
    // This has to run before sosfilt, which overwrites x with its own result.
    lfilter(b, a, x.data(), y.data(), 500, z);
    sosfilt(s, x.data(), 500, zs);
    // The two routes round in a different order, so the match is close rather than exact.
    for (size_t i = 0; i < x.size(); ++i) EXPECT_NEAR(x[i], y[i], 1e-12);
}

TEST(Sosfilt, SteadyStateHoldsAConstantInput) {
    std::vector<double> z(4, 0.0);
    double level = 0.75;
    for (size_t k = 0; k < TWO_SECTIONS.size(); ++k) {
        // A section's state depends on the level entering it, so it is set before the level is
        // multiplied by that section's gain. The level goes from 0.75 to about 0.857 and then to
        // about 0.214, which is the constant output expected below.
        biquad_steady_state(TWO_SECTIONS[k], level, z.data() + 2 * k);
        level *= biquad_dc_gain(TWO_SECTIONS[k]);
    }
    std::vector<double> x(50, 0.75);
    sosfilt(TWO_SECTIONS, x.data(), 50, z);
    for (double v : x) EXPECT_NEAR(v, level, 1e-12);
}

TEST(ZeroPhase, ConstantRowComesBackUnchanged) {
    const std::vector<Biquad> lowpass = {{0.25, 0.5, 0.25, -0.2, 0.1}};
    const double gain = biquad_dc_gain(lowpass[0]);
    // Forward and backward passes apply the gain twice, so the input is divided by its square. The
    // gain is 1 / 0.9, which makes the input 0.405 and the output 0.5.
    std::vector<double> x(100, 0.5 / (gain * gain));
    sosfiltfilt(lowpass, x.data(), 100);
    for (double v : x) EXPECT_NEAR(v, 0.5, 1e-12);
}

TEST(ZeroPhase, SineKeepsItsPhaseAndTakesTheMagnitudeSquared) {
    // One section with |H| known at w; forward-backward multiplies by |H|² with no shift.
    const Biquad s{0.2, 0.4, 0.2, -0.6, 0.3};
    const double w = 0.3;
    // This is the one-sample delay at frequency w, so the next line evaluates the section's
    // transfer function on the unit circle.
    const std::complex<double> zi = std::polar(1.0, -w);
    const double mag = std::abs((s.b0 + s.b1 * zi + s.b2 * zi * zi) / (1.0 + s.a1 * zi + s.a2 * zi * zi));
    std::vector<double> x(4000);
    for (size_t n = 0; n < x.size(); ++n) x[n] = std::sin(w * static_cast<double>(n));
    const std::vector<Biquad> one = {s};
    sosfiltfilt(one, x.data(), static_cast<int64_t>(x.size()));
    // Only the middle 2000 samples are compared, because the extension at the row's ends does not
    // continue the sine and leaves transients there.
    for (size_t n = 1000; n < 3000; ++n)
        EXPECT_NEAR(x[n], mag * mag * std::sin(w * static_cast<double>(n)), 1e-9) << n;
}

TEST(ZeroPhase, ShortAndEmptyRowsAreSafe) {
    const std::vector<Biquad> one = {{0.2, 0.4, 0.2, -0.6, 0.3}};
    // A null pointer is acceptable with zero frames.
    sosfiltfilt(one, nullptr, 0);
    for (int n = 1; n <= 4; ++n) {
        std::vector<double> x(static_cast<size_t>(n), 1.0);
        // A differing first sample keeps rows of two or more from being constant, so the filter
        // has a real step to handle.
        x[0] = -1.0;
        sosfiltfilt(one, x.data(), n);
        for (double v : x) EXPECT_TRUE(std::isfinite(v));
    }
}

namespace {

// Stable sections of assorted shapes (poles well inside the unit circle).
std::vector<Biquad> assorted_sections(int count) {
    std::vector<Biquad> sections;
    for (int k = 0; k < count; ++k) {
        // The shapes repeat every seven sections. As t grows from 0 to 6/7 the poles, a complex
        // pair of radius sqrt(a2), move inward from about 0.71 to 0.40.
        const double t = static_cast<double>(k % 7) / 7.0;
        sections.push_back({0.3 + 0.5 * t, -0.4 + 0.3 * t, 0.2 - 0.1 * t, -1.2 + 0.9 * t, 0.5 - 0.4 * t});
    }
    return sections;
}

// The plain reference: one section at a time over one row.
std::vector<double> one_section_at_a_time(std::span<const Biquad> sections, std::vector<double> x,
                                          std::vector<double>& z) {
    // Each section finishes the whole row before the next one starts. The row is taken by value,
    // so the caller's samples stay intact, but z is updated in place, two values per section.
    for (size_t k = 0; k < sections.size(); ++k)
        biquad_run(sections[k], x.data(), static_cast<int64_t>(x.size()), z.data() + 2 * k);
    return x;
}

struct RowsCase {
    int channels;
    int sections;
    int64_t frames;
    int64_t step;  // frames per call
};

class SosRows : public ::testing::TestWithParam<RowsCase> {};

}  // namespace

// Channels run in pairs and sections in fused groups, through a scratch piece when
// there are more sections than one pass takes: every sample must still be the one of
// the plain section-by-section run, whatever the channel count, the section count,
// the length and the calls' split.
TEST_P(SosRows, EqualsOneSectionAtATimeOverEachRow) {
    const RowsCase k = GetParam();
    const auto sections = assorted_sections(k.sections);
    const auto source = signal_noise(static_cast<size_t>(k.channels * k.frames), 21);
    // The noise is narrowed to float first, and both the reference and the double run start from
    // these values, so all routes see identical input.
    std::vector<float> in32(source.begin(), source.end());

    std::vector<std::vector<double>> expected(k.channels);
    std::vector<double> expected_z(static_cast<size_t>(2 * k.sections * k.channels));
    for (int c = 0; c < k.channels; ++c) {
        std::vector<double> z(2 * sections.size(), 0.0);
        const auto row = in32.begin() + c * k.frames;
        expected[c] = one_section_at_a_time(sections, std::vector<double>(row, row + k.frames), z);
        // The state is laid out by section, then channel, then its two values. With two channels,
        // section 1 of channel 1 lands at (1 * 2 + 1) * 2 = 6 and 7.
        for (int s = 0; s < k.sections; ++s)
            for (int v = 0; v < 2; ++v) expected_z[(s * k.channels + c) * 2 + v] = z[2 * s + v];
    }

    std::vector<double> z32(expected_z.size(), 0.0), z64(expected_z.size(), 0.0);
    std::vector<double*> state32, state64;
    // Each section gets a pointer to the block holding its state for all channels. The pointers
    // lead into z32 and z64, so those vectors must not be resized while they are in use.
    for (int s = 0; s < k.sections; ++s) {
        state32.push_back(z32.data() + 2 * s * k.channels);
        state64.push_back(z64.data() + 2 * s * k.channels);
    }
    std::vector<float> out32(in32.size());
    std::vector<double> inplace64(in32.begin(), in32.end());
    for (int64_t pos = 0; pos < k.frames; pos += k.step) {
        const int64_t n = std::min(k.step, k.frames - pos);
        // The row stride stays at the full k.frames even when only n frames are processed, since
        // the rows lie end to end in one buffer and pos moves along all of them together.
        sos_rows(sections, state32, in32.data() + pos, k.frames, out32.data() + pos, k.frames, k.channels, n);
        sos_rows(sections, state64, inplace64.data() + pos, k.frames, inplace64.data() + pos, k.frames, k.channels,
                 n);
    }
    for (int c = 0; c < k.channels; ++c)
        for (int64_t f = 0; f < k.frames; ++f) {
            // The float output must equal the double reference rounded once at the end; rounding
            // between sections would break this.
            ASSERT_EQ(out32[c * k.frames + f], static_cast<float>(expected[c][f])) << c << " " << f;
            ASSERT_EQ(inplace64[c * k.frames + f], expected[c][f]) << c << " " << f;
        }
    EXPECT_EQ(z32, expected_z);
    EXPECT_EQ(z64, expected_z);
}

// Odd channel counts leave one row over after pairing, section counts up to 13 vary the grouping,
// and a step of 1 carries the state across every single frame.
INSTANTIATE_TEST_SUITE_P(Shapes, SosRows,
                         ::testing::Values(RowsCase{1, 1, 9, 9}, RowsCase{2, 3, 1000, 333}, RowsCase{3, 4, 777, 777},
                                           RowsCase{2, 5, 1300, 1300}, RowsCase{5, 9, 1200, 517},
                                           RowsCase{4, 8, 1024, 1}, RowsCase{1, 13, 1500, 700}));

TEST(Sosfilt, ManySectionsEqualOneSectionAtATime) {
    for (int count : {1, 4, 5, 33, 40}) {
        const auto sections = assorted_sections(count);
        auto x = signal_noise(1100, 5);
        std::vector<double> z(2 * sections.size(), 0.0), expected_z = z;
        // The reference works on a copy of x and must be taken first, because sosfilt then
        // replaces x.
        const auto expected = one_section_at_a_time(sections, x, expected_z);
        sosfilt(sections, x.data(), static_cast<int64_t>(x.size()), z);
        EXPECT_EQ(x, expected) << count;
        EXPECT_EQ(z, expected_z) << count;
    }
}

// The extended row is filtered piece by piece (left extension, row, right extension)
// and reversed in place; it must give the samples of the plain route through one
// extended buffer, section by section, including rows shorter than the extension.
TEST(ZeroPhase, PiecewiseRunEqualsOneExtendedBuffer) {
    const auto plain = [](std::span<const Biquad> sections, std::vector<double> x) {
        const auto n = static_cast<int64_t>(x.size());
        // The extension is 15 samples for two sections and 33 for five, but at most n - 1, because
        // the mirror reads up to x[pad]. A single-sample row gets none.
        const int64_t pad = std::min<int64_t>(3 * (2 * static_cast<int64_t>(sections.size()) + 1), n - 1);
        std::vector<double> ext;
        // The row is mirrored through its end point, farthest sample first, so the curve runs on
        // without a jump: {1, 3, 4} with a pad of 2 is preceded by -2, -1 and followed by 5, 7.
        for (int64_t i = 0; i < pad; ++i) ext.push_back(2.0 * x[0] - x[pad - i]);
        ext.insert(ext.end(), x.begin(), x.end());
        for (int64_t i = 0; i < pad; ++i) ext.push_back(2.0 * x[n - 1] - x[n - 2 - i]);
        for (int pass = 0; pass < 2; ++pass) {
            // Each pass starts in the steady state for its own first sample, which keeps the
            // start-up transient small; in the second pass that is the last sample of the first
            // pass's output.
            double level = ext[0];
            for (const Biquad& s : sections) {
                double z[2];
                biquad_steady_state(s, level, z);
                level *= biquad_dc_gain(s);
                biquad_run(s, ext.data(), static_cast<int64_t>(ext.size()), z);
            }
            // Reversing after both passes runs the second one backwards in time and then restores
            // the original order.
            std::reverse(ext.begin(), ext.end());
        }
        return std::vector<double>(ext.begin() + pad, ext.begin() + pad + n);
    };
    for (const int count : {2, 5}) {
        const auto sections = assorted_sections(count);
        // Rows of 1, 2 and 5 samples are shorter than either extension, 40 is just longer than the
        // larger one, and 3000 is far beyond both.
        for (const size_t n : {size_t{1}, size_t{2}, size_t{5}, size_t{40}, size_t{3000}}) {
            auto x = signal_noise(n, 9);
            const auto expected = plain(sections, x);
            sosfiltfilt(sections, x.data(), static_cast<int64_t>(n));
            EXPECT_EQ(x, expected) << count << " " << n;
        }
    }
}
