/*
 * Checks a noise gate that learns a noise level from a profile clip and turns down the parts of a
 * signal that stay near it. Seeded noise and sine tones are gated, then judged by level, by the
 * strength of one frequency or by sample-for-sample comparison. The gate is tested for one
 * channel, whole and in ranges, and then through the call that handles a block of channels. Where
 * results are compared exactly, both sides must use the same parameters and profile.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <stdexcept>
#include <vector>

#include "helpers_dsp/fft.h"
#include "helpers_dsp/noise_reduce.h"
#include "helpers_dsp/stationary_gate.h"

namespace pellisar {
namespace {

// Also used as the number of samples in one second, so kRate + 4000 is a position a quarter of a
// second into the second second.
constexpr int64_t kRate = 16000;

// The amplitude is the standard deviation, not a peak. A fixed seed repeats the same samples, and
// different seeds give a profile and a signal the same level without sharing samples.
std::vector<float> white_noise(size_t n, float amp, unsigned seed) {
    std::mt19937 rng(seed);
    std::normal_distribution<float> g(0.0f, amp);
    std::vector<float> v(n);
    for (auto& s : v) s = g(rng);
    return v;
}

// The range is half-open and must not be empty, since its length is the divisor.
double noise_reduce_rms(const std::vector<float>& v, size_t from, size_t to) {
    double s = 0.0;
    for (size_t i = from; i < to; ++i) s += double(v[i]) * v[i];
    return std::sqrt(s / static_cast<double>(to - from));
}

// Amplitude of the `hz` component of v[from, from + n), by correlation with a sine pair.
double tone_amplitude(const std::vector<float>& v, size_t from, size_t n, double hz) {
    double re = 0.0, im = 0.0;
    for (size_t i = 0; i < n; ++i) {
        const double ph = 2.0 * std::numbers::pi * hz * static_cast<double>(from + i) / kRate;
        re += v[from + i] * std::cos(ph);
        im += v[from + i] * std::sin(ph);
    }
    return 2.0 * std::hypot(re, im) / static_cast<double>(n);
}

// The first row sets the frame count, so there must be at least one row and none may be longer
// than the first.
Block noise_reduce_rows_block(const std::vector<std::vector<float>>& rows) {
    Block b(static_cast<int64_t>(rows.size()), static_cast<int64_t>(rows[0].size()));
    for (size_t c = 0; c < rows.size(); ++c) std::copy(rows[c].begin(), rows[c].end(), b.row(static_cast<int64_t>(c)));
    return b;
}

TEST(NoiseReductionCost, MatchesTheQuotedFigures) {
    const auto [big_bytes, big_seconds] = estimate_noise_reduction_cost(28800000, 2, 48000);
    EXPECT_EQ(big_bytes, 1302532096);
    // The time follows the duration and not the channel count: 28,800,000 / 48,000 is 600 seconds
    // of audio, and a thirtieth of that is 20, although this is stereo.
    EXPECT_NEAR(big_seconds, 20.0, 1e-9);
    const auto [small_bytes, small_seconds] = estimate_noise_reduction_cost(2880000, 1, 48000);
    EXPECT_EQ(small_bytes, 335082496);
    EXPECT_NEAR(small_seconds, 2.0, 1e-9);
    // A rate of 0 counts as 1 and does not divide by zero: 100 frames become 100 seconds.
    EXPECT_NEAR(estimate_noise_reduction_cost(100, 1, 0).second, 100.0 / 30.0, 1e-9);
}

TEST(NoiseReduceAvailable, ReportsReadyWithoutReason) {
    const auto [ok, detail] = noise_reduce_available();
    EXPECT_TRUE(ok);
    EXPECT_EQ(detail, "");
}

TEST(SpectralGate, AttenuatesProfiledNoiseAndKeepsATone) {
    const size_t n = 3 * kRate;
    const auto noise_clip = white_noise(kRate, 0.05f, 1);
    std::vector<float> signal = white_noise(n, 0.05f, 2);
    // Noise only in the first second, noise plus a 1 kHz tone after it.
    for (size_t i = kRate; i < n; ++i)
        signal[i] += static_cast<float>(0.3 * std::sin(2.0 * std::numbers::pi * 1000.0 * i / kRate));
    SpectralGateParams p;
    p.sample_rate = kRate;
    p.prop_decrease = 1.0;
    p.freq_mask_smooth_hz = 200;
    p.time_mask_smooth_ms = 100;
    p.n_std_thresh = 1.5;
    const auto out = spectral_gate(signal, noise_clip, p);
    ASSERT_EQ(out.size(), n);
    // Leaving out 2,000 samples at each end keeps the signal's edge and the tone's onset at 16,000
    // out of the measured noise.
    const double before = noise_reduce_rms(signal, 2000, kRate - 2000);
    const double after = noise_reduce_rms(out, 2000, kRate - 2000);
    EXPECT_LT(after, 0.2 * before) << "noise-only stretch not attenuated";
    // Measuring starts 4,000 samples after the onset, once the gate has had time to open, and
    // covers whole cycles of the tone.
    const double tone_in = tone_amplitude(signal, kRate + 4000, 16000, 1000.0);
    const double tone_out = tone_amplitude(out, kRate + 4000, 16000, 1000.0);
    EXPECT_NEAR(tone_out / tone_in, 1.0, 0.1) << "tone not kept";
}

TEST(SpectralGate, NoReductionGivesTheSignalBack) {
    const auto noise_clip = white_noise(4000, 0.1f, 3);
    const auto signal = white_noise(5000, 0.1f, 4);
    SpectralGateParams p;
    p.sample_rate = kRate;
    // With no reduction the gate has nothing to take away, so what remains is the rounding of the
    // processing itself, hence a tolerance and not equality.
    p.prop_decrease = 0.0;
    const auto out = spectral_gate(signal, noise_clip, p);
    for (size_t i = 0; i < signal.size(); ++i) ASSERT_NEAR(out[i], signal[i], 1e-5f) << i;
}

TEST(SpectralGate, ShortSignalsAndClipsWork) {
    SpectralGateParams p;
    p.sample_rate = kRate;
    // Seven samples and a three-sample clip are far shorter than the smoothing reach or a frame,
    // so both must be handled without reading past their ends.
    const auto out = spectral_gate(white_noise(7, 0.1f, 5), white_noise(3, 0.1f, 6), p);
    EXPECT_EQ(out.size(), 7u);
    for (float v : out) EXPECT_TRUE(std::isfinite(v));
    EXPECT_TRUE(spectral_gate({}, white_noise(3, 0.1f, 6), p).empty());
}

// A tone that starts a third of the way in, over noise: some bins pass, some are gated,
// and the mask changes along the signal.
std::vector<float> tone_over_noise(size_t n, unsigned seed) {
    std::vector<float> v = white_noise(n, 0.05f, seed);
    // At 0.3 the tone stands well above noise of 0.05. For 40,000 samples it starts at 13,333.
    for (size_t i = n / 3; i < n; ++i) v[i] += static_cast<float>(0.3 * std::sin(2.0 * std::numbers::pi * 440.0 * i / kRate));
    return v;
}

TEST(SpectralGate, PartsGatedApartMatchTheWholeRunExactly) {
    const size_t n = 40000;
    const std::vector<float> signal = tone_over_noise(n, 21);
    const std::vector<float> noise = white_noise(8000, 0.05f, 22);
    // Cuts at the signal's ends, around hop and frame boundaries, and anywhere.
    const std::vector<int64_t> cuts = {0, 1, 511, 512, 513, 2047, 2048, 2049, 20000, 38000, 39999, 40000};
    struct Case {
        int64_t time_smooth_ms;
        int64_t freq_smooth_hz;
    };
    // No time smoothing, the default reach, and a reach longer than the signal.
    for (const Case& c : {Case{0, 500}, Case{50, 500}, Case{100000, 200}}) {
        // The longest reach, 100,000 ms, is 1,600,000 samples at this rate, against a signal of
        // 40,000.
        SCOPED_TRACE(c.time_smooth_ms);
        SpectralGateParams p;
        p.sample_rate = kRate;
        p.time_mask_smooth_ms = c.time_smooth_ms;
        p.freq_mask_smooth_hz = c.freq_smooth_hz;
        const std::vector<float> whole = spectral_gate(signal, noise, p);
        const SpectralGate gate(noise, static_cast<int64_t>(n), p);
        // NaN marks samples not yet written. It equals nothing, itself included, so a gap between
        // two parts also fails the final comparison.
        std::vector<float> parts(n, std::nanf(""));
        for (size_t i = 0; i + 1 < cuts.size(); ++i) {
            // Each call gets the whole signal and writes at the signal's own positions, so a part
            // can take account of the audio on both sides of its cuts.
            gate.gate_range(signal, cuts[i], cuts[i + 1], parts);
            // Nothing past the part is written.
            for (size_t j = static_cast<size_t>(cuts[i + 1]); j < n; ++j) ASSERT_TRUE(std::isnan(parts[j])) << j;
        }
        // Equality is exact: a sample's value may not depend on where the cuts fall, or joins
        // between parts could be heard.
        for (size_t j = 0; j < n; ++j) ASSERT_EQ(parts[j], whole[j]) << j;
    }
}

TEST(SpectralGate, RangesOutsideTheSignalAreRefused) {
    const std::vector<float> signal = white_noise(1000, 0.1f, 23);
    // The gate is built for 1,000 samples, and later calls are held to that length.
    const SpectralGate gate(white_noise(500, 0.1f, 24), 1000, SpectralGateParams{});
    std::vector<float> out(1000);
    EXPECT_THROW(gate.gate_range(signal, -1, 10, out), std::invalid_argument);
    EXPECT_THROW(gate.gate_range(signal, 0, 1001, out), std::invalid_argument);
    std::vector<float> short_out(999);
    // Ten samples would fit in either short buffer, but both the output and the signal must have
    // the full length the gate was built for.
    EXPECT_THROW(gate.gate_range(signal, 0, 10, short_out), std::invalid_argument);
    EXPECT_THROW(gate.gate_range(std::vector<float>(999), 0, 10, out), std::invalid_argument);
}

// Long enough that each channel is cut into parts spread over the cores.
TEST(NoiseReduce, ChannelsCutIntoPartsMatchTheirWholeGate) {
    // The odd length, 1,051,577, cannot divide evenly into parts of an even size, so uneven ends
    // are covered too.
    const size_t n = (size_t{1} << 20) + 3001;
    const Block audio = noise_reduce_rows_block({tone_over_noise(n, 25), tone_over_noise(n, 26)});
    const Block profile = noise_reduce_rows_block({white_noise(8000, 0.05f, 27), white_noise(8000, 0.05f, 28)});
    const Block out = noise_reduce(audio, profile, kRate, 0.8, 300, 40, 1.5);
    // The threshold is not set here, so the comparison relies on its default giving the same gate
    // as the 1.5 passed above.
    SpectralGateParams p;
    p.sample_rate = kRate;
    p.prop_decrease = 0.8;
    p.freq_mask_smooth_hz = 300;
    p.time_mask_smooth_ms = 40;
    for (int64_t c = 0; c < 2; ++c) {
        const std::vector<float> signal(audio.row(c), audio.row(c) + n);
        const std::vector<float> noise(profile.row(c), profile.row(c) + 8000);
        const std::vector<float> whole = spectral_gate(signal, noise, p);
        for (size_t j = 0; j < n; ++j) ASSERT_EQ(out.at(c, static_cast<int64_t>(j)), whole[j]) << c << " " << j;
    }
}

TEST(NoiseReduce, SilenceZeroLengthAndSilentProfilesStayFinite) {
    const Block silent = Block::zeros(2, 3000);
    const Block silent_profile = Block::zeros(2, 2000);
    const Block noisy_profile = noise_reduce_rows_block({white_noise(2000, 0.1f, 7), white_noise(2000, 0.1f, 8)});
    const Block loud = noise_reduce_rows_block({white_noise(3000, 0.5f, 9), white_noise(3000, 0.5f, 10)});
    // All four pairings run, because a silent profile or signal brings zeros into levels and
    // ratios, where a logarithm or division could give infinity or NaN.
    for (const Block* audio : {&silent, &loud})
        for (const Block* prof : {&silent_profile, &noisy_profile}) {
            const Block out = noise_reduce(*audio, *prof, kRate, 1.0, 500, 50, 1.5);
            ASSERT_EQ(out.channels(), 2);
            ASSERT_EQ(out.frames(), 3000);
            for (int64_t c = 0; c < 2; ++c)
                for (int64_t i = 0; i < out.frames(); ++i) ASSERT_TRUE(std::isfinite(out.at(c, i)));
        }
    // Audio without frames still keeps its channel count.
    const Block none = noise_reduce(Block::zeros(2, 0), noisy_profile, kRate, 1.0, 500, 50, 1.5);
    EXPECT_EQ(none.channels(), 2);
    EXPECT_EQ(none.frames(), 0);
}

TEST(NoiseReduce, MonoProfileServesEveryChannelAndExtraRowsAreCut) {
    const auto clip = white_noise(8000, 0.05f, 11);
    const Block audio = noise_reduce_rows_block({white_noise(8000, 0.05f, 12), white_noise(8000, 0.05f, 13)});
    const Block mono = noise_reduce_rows_block({clip});
    const Block doubled = noise_reduce_rows_block({clip, clip});
    // The third row is twenty times louder than the clip, so using it for either channel would
    // change the output.
    const Block tripled = noise_reduce_rows_block({clip, clip, white_noise(8000, 1.0f, 14)});
    const Block a = noise_reduce(audio, mono, kRate, 1.0, 200, 20, 1.5);
    const Block b = noise_reduce(audio, doubled, kRate, 1.0, 200, 20, 1.5);
    const Block c = noise_reduce(audio, tripled, kRate, 1.0, 200, 20, 1.5);
    for (int64_t ch = 0; ch < 2; ++ch)
        for (int64_t i = 0; i < 8000; ++i) {
            ASSERT_EQ(a.at(ch, i), b.at(ch, i));
            ASSERT_EQ(b.at(ch, i), c.at(ch, i));
        }
}

TEST(NoiseReduce, ProfileOfAnotherChannelCountIsRefused) {
    // Two profile rows are neither mono nor enough for four channels, and no row is reused to fill
    // the gap.
    const Block audio = Block::zeros(4, 100);
    const Block profile = Block::zeros(2, 100);
    try {
        (void)noise_reduce(audio, profile, kRate, 1.0, 500, 50, 1.5);
        FAIL() << "not refused";
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(),
                     "The noise profile has 2 channels but the audio has 4: capture the profile from this audio, "
                     "or use a mono profile.");
    }
}

TEST(NoiseReduce, EmptyProfileGatesNothing) {
    const Block audio = noise_reduce_rows_block({white_noise(500, 0.2f, 15)});
    const Block out = noise_reduce(audio, Block::zeros(1, 0), kRate, 1.0, 500, 50, 1.5);
    // With no profile to learn from, the audio comes back exactly, without even the rounding that
    // a gate with zero reduction is allowed.
    for (int64_t i = 0; i < 500; ++i) EXPECT_EQ(out.at(0, i), audio.at(0, i));
}

}  // namespace
}  // namespace pellisar
