/*
 * Checks the equaliser from its band table up to the audio kernels. eq_plan_bands turns a layout
 * code and a list of gains into bands, eq_peaking_coeffs turns a band into one second-order
 * section, and the biquad kernels run sections over audio while keeping their state in vectors the
 * caller owns. The kernel tests hold chunked, fused and in-place runs to exact equality with a
 * plain run, so each call has to get the state the one before it left. The response tests work out
 * the same settings in decibels without any audio.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <random>
#include <span>
#include <vector>

#include "common/block.h"
#include "common/core_constants.h"
#include "helpers_dsp/eq_kernels.h"
#include "helpers_dsp/eq_response.h"
#include "test_plan_signal_support.h"

using namespace pellisar;

namespace {

Block eq_noise(int64_t channels, int64_t frames, unsigned seed = 3) {
    return test::noise_block(static_cast<int>(channels), frames, seed, 1.0f);
}

// At 1000 Hz and a rate of 48000 a period is 48 samples, so frame 12 falls on the crest and the
// sampled peak really is 0.25. Other frequencies may have their crest between two samples.
Block eq_sine_block(double freq, double rate, int64_t frames) {
    Block b(1, frames);
    for (int64_t f = 0; f < frames; ++f)
        b.at(0, f) = static_cast<float>(0.25 * std::sin(2.0 * std::numbers::pi * freq * static_cast<double>(f) / rate));
    return b;
}

// Looks at channel 0 only. `from` skips the filter's start-up, which would otherwise count towards
// the peak; at or past the end the result is 0.
double peak_of(const BlockD& b, int64_t from) {
    double peak = 0.0;
    for (int64_t f = from; f < b.frames(); ++f) peak = std::max(peak, std::abs(b.at(0, f)));
    return peak;
}

}  // namespace

TEST(EqBands, ActiveBandsAndLabels) {
    EXPECT_EQ(eq_active_bands(0), 3);
    EXPECT_EQ(eq_active_bands(1), 5);
    EXPECT_EQ(eq_active_bands(2), 8);
    // Codes outside 0 to 2 count as 8 bands here, negative ones too, whereas eq_plan_bands gives
    // code 5 the 3-band layout. A caller can't use this count as the length of a plan.
    EXPECT_EQ(eq_active_bands(3), 8);
    EXPECT_EQ(eq_active_bands(5), 8);
    EXPECT_EQ(eq_active_bands(-1), 8);
    EXPECT_EQ(EQ_TYPE_LABELS[2], "8-Band");
    EXPECT_EQ(EQ_BAND_TABLE[1][4], (std::pair<double, double>{10000, 1.414}));
}

TEST(EqBands, PlanSkipsQuietBandsAndFillsMissingGains) {
    EXPECT_TRUE(eq_plan_bands(0, std::vector<double>{0, 0, 0}).empty());
    // Gains this close to 0 dB count as flat, so such a band costs no section at all.
    EXPECT_TRUE(eq_plan_bands(0, std::vector<double>{0.00009, -0.00009, 0}).empty());
    // The four gains that are not given read as 0 and drop out, which leaves only the 100 Hz band.
    EXPECT_EQ(eq_plan_bands(1, std::vector<double>{3}), (std::vector<EqBand>{{100, 1.414, 3}}));
    // Unknown codes take the 3-band layout: only three bands exist whatever the gains.
    const auto plan = eq_plan_bands(5, std::vector<double>{1, 2, 3, 4, 5, 6, 7, 8});
    EXPECT_EQ(plan, (std::vector<EqBand>{{250, 1.0, 1}, {1000, 1.0, 2}, {4000, 1.0, 3}}));
    EXPECT_EQ(eq_plan_bands(2, std::vector<double>(8, 1.0)).size(), 8u);
}

TEST(EqBands, PlanLeavesOutBandsAtOrAboveHalfTheRate) {
    const std::vector<double> gains(8, 6.0);
    EXPECT_EQ(eq_plan_bands(1, gains, 16000).size(), 4u);  // 10000 Hz is out
    EXPECT_EQ(eq_plan_bands(2, gains, 16000).size(), 7u);  // 8000 Hz sits at half the rate
    // Half of 1500 is 750, so the 1000 Hz band goes although it is the only one with a gain, and
    // the plan ends up empty.
    EXPECT_EQ(eq_plan_bands(0, std::vector<double>{0, 12, 0}, 1500).size(), 0u);
    EXPECT_EQ(eq_plan_bands(2, gains, 48000).size(), 8u);
}

TEST(EqPeaking, GainAtCentreIsTheSettingAndUnityAtDcAndNyquist) {
    for (double gain : {-18.0, -6.0, 3.0, 12.0}) {
        const auto c = eq_peaking_coeffs(1000, 1.414, gain, 48000);
        // Magnitude of the section at w radians per sample, with z⁻¹ = e^(−jw). The denominator
        // starts at 1 because the coefficients are already divided by a0, and a1 and a2 carry plus
        // signs, so the kernel has to subtract them.
        const auto at = [&](double w) {
            const std::complex<double> zi = std::polar(1.0, -w);
            return std::abs((c.b0 + c.b1 * zi + c.b2 * zi * zi) / (1.0 + c.a1 * zi + c.a2 * zi * zi));
        };
        // 1000 Hz at 48000 is w = 2π/48, about 0.131. The angles 0 and π below are DC and half the
        // rate.
        EXPECT_NEAR(20.0 * std::log10(at(2.0 * std::numbers::pi * 1000 / 48000)), gain, 1e-9);
        EXPECT_NEAR(at(0.0), 1.0, 1e-12);
        EXPECT_NEAR(at(std::numbers::pi), 1.0, 1e-12);
    }
}

TEST(EqPeaking, CentreAtOrAboveHalfTheRateGivesTheIdentity) {
    const Biquad identity{};
    // One unusable input per entry: a centre above half the rate (1000 against 750), one exactly
    // on it (8000 of 16000), a Q of zero and a NaN gain.
    for (const auto& c : {eq_peaking_coeffs(1000, 1.0, 12, 1500), eq_peaking_coeffs(8000, 1.414, 6, 16000),
                          eq_peaking_coeffs(1000, 0.0, 6, 48000), eq_peaking_coeffs(1000, 1.0, std::nan(""), 48000)}) {
        EXPECT_EQ(c.b0, identity.b0);
        EXPECT_EQ(c.b1, 0.0);
        EXPECT_EQ(c.a1, 0.0);
        EXPECT_EQ(c.a2, 0.0);
    }
}

TEST(EqKernel, SteadySineAtCentreIsScaledByTheBandGain) {
    const double rate = 48000;
    const auto c = eq_peaking_coeffs(1000, 1.0, 6.0, rate);
    std::vector<double> state;
    const BlockD out = biquad_tdf2(eq_sine_block(1000, rate, 9600), c, state);
    // The first 4800 frames let the transient die away. 6 dB is a factor of about 1.995, so the
    // peak should come out near 0.499.
    EXPECT_NEAR(peak_of(out, 4800) / 0.25, std::pow(10.0, 6.0 / 20.0), 2e-3);
    // The vector went in empty; the kernel sizes it to two values per channel.
    EXPECT_EQ(state.size(), 2u);
}

// The parameter is the chunk length in frames.
class EqChunks : public ::testing::TestWithParam<int> {};

TEST_P(EqChunks, ChunkedChainEqualsWholeChain) {
    const double rate = 44100;
    // The fourth gain is 0, so the plan holds seven bands, not eight. The state vectors are
    // therefore counted from plan.size().
    const auto plan = eq_plan_bands(2, std::vector<double>{6, -3, 2, 0, -9, 4, 1, -2}, rate);
    const Block in = eq_noise(2, 3000);
    // Widens to 64-bit once, then lets every section work in place on the output of the one
    // before. Section k must always meet states[k], since the state only makes sense with the
    // coefficients that produced it.
    const auto run = [&](ConstBlockView v, std::vector<std::vector<double>>& states) {
        BlockD x = BlockD::from(v);
        for (size_t k = 0; k < plan.size(); ++k)
            biquad_tdf2_inplace(x, eq_peaking_coeffs(plan[k].freq, plan[k].q, plan[k].gain_db, rate), states[k]);
        return x;
    };
    std::vector<std::vector<double>> whole_states(plan.size()), chunk_states(plan.size());
    const BlockD whole = run(in.view(), whole_states);
    const int step = GetParam();
    // The last chunk may be shorter than the step: with 2999 the second holds a single frame, and
    // with 5000 the only one holds 3000. That is why the comparison runs to part.frames().
    for (int64_t start = 0; start < in.frames(); start += step) {
        const BlockD part = run(in.view().sub(start, step), chunk_states);
        for (int64_t c = 0; c < 2; ++c)
            for (int64_t f = 0; f < part.frames(); ++f) ASSERT_EQ(part.at(c, f), whole.at(c, start + f));
    }
    // Equal output alone would not show a wrong state after the last frame, which the next chunk
    // would start from.
    EXPECT_EQ(chunk_states, whole_states);
}

INSTANTIATE_TEST_SUITE_P(Steps, EqChunks, ::testing::Values(1, 3, 64, 1000, 2999, 3000, 5000));

// The fused chain (channels in pairs, sections in groups, 32-bit out) against the plain
// route: each section over each row on its own in 64-bit, rounded to 32-bit at the end;
// chunked calls, in place or not, and odd channel counts included.
TEST(EqKernel, ChainEqualsOneSectionAtATimeRoundedOnce) {
    const double rate = 48000;
    std::vector<Biquad> sections;
    for (const EqBand& band : eq_plan_bands(2, std::vector<double>{6, -3, 2, 5, -9, 4, 1, -2}, rate))
        sections.push_back(eq_peaking_coeffs(band.freq, band.q, band.gain_db, rate));
    // All eight gains are non-zero this time. The spans below take up to eight sections, so the
    // test has to stop here if there are fewer.
    ASSERT_EQ(sections.size(), 8u);
    for (const int64_t channels : {1, 2, 3}) {
        // Counts and channels are picked to leave remainders: 3 and 5 sections don't fill even
        // groups, and 1 or 3 channels leave one without a partner.
        for (const size_t count : {size_t{1}, size_t{3}, size_t{5}, size_t{8}}) {
            const std::span<const Biquad> chain(sections.data(), count);
            const Block in = eq_noise(channels, 2100, static_cast<unsigned>(channels + count));
            Block expected(channels, in.frames());
            for (int64_t c = 0; c < channels; ++c) {
                std::vector<double> row(in.row(c), in.row(c) + in.frames());
                for (const Biquad& s : chain) {
                    // Fresh zeros for each section and row, matching the empty state vectors the
                    // chain starts with.
                    double z[2] = {0.0, 0.0};
                    biquad_run(s, row.data(), in.frames(), z);
                }
                // The only rounding to 32-bit. Rounding between sections would change the low bits
                // and break the exact comparison.
                for (int64_t f = 0; f < in.frames(); ++f) expected.at(c, f) = static_cast<float>(row[f]);
            }
            Block out(channels, in.frames());
            Block inplace = Block::copy_of(in.view());
            std::vector<std::vector<double>> states, inplace_states;
            // 2100 frames make three calls of 700, so the state crosses two chunk borders.
            for (int64_t pos = 0; pos < in.frames(); pos += 700) {
                biquad_tdf2_chain(in.view().sub(pos, 700), out.view().sub(pos, 700), chain, states);
                // Source and destination are the same memory here, so the chain must read a sample
                // before it writes over it.
                biquad_tdf2_chain(inplace.view().sub(pos, 700), inplace.view().sub(pos, 700), chain, inplace_states);
            }
            for (int64_t c = 0; c < channels; ++c)
                for (int64_t f = 0; f < in.frames(); ++f) {
                    ASSERT_EQ(out.at(c, f), expected.at(c, f)) << channels << " " << count << " " << f;
                    ASSERT_EQ(inplace.at(c, f), expected.at(c, f)) << channels << " " << count << " " << f;
                }
            EXPECT_EQ(states.size(), count);
            // The outer vector has one entry per section, each with two values per channel: 3
            // channels give 6.
            EXPECT_EQ(states[0].size(), static_cast<size_t>(2 * channels));
        }
    }
}

TEST(EqKernel, ZeroFramesLeaveTheStateAlone) {
    // Two values for each of two channels, all different, so that a reset or a swap would show.
    std::vector<double> state = {0.5, -0.25, 0.125, 1.0};
    const Block empty(2, 0);
    const BlockD out = biquad_tdf2(empty.view(), eq_peaking_coeffs(1000, 1.0, 6.0, 48000), state);
    EXPECT_EQ(out.frames(), 0);
    EXPECT_EQ(state, (std::vector<double>{0.5, -0.25, 0.125, 1.0}));
}

TEST(EqKernel, ExtremeSettingsNeverWriteInfOrNan) {
    const Block in = eq_noise(1, 20000);
    for (double rate : {1500.0, 8000.0, 16000.0, 48000.0}) {
        for (double gain : {-1000.0, -60.0, 60.0, 1000.0}) {
            // Eight vectors cover the longest plan; lower rates use fewer. The extra 1000 Hz
            // section below goes on from what the first band left in states[0]. At 1500 Hz it is
            // the identity, as its centre lies above 750; at the other rates it filters once more.
            std::vector<std::vector<double>> states(8);
            const auto plan = eq_plan_bands(2, std::vector<double>(8, gain), rate);
            BlockD x = BlockD::from(in.view());
            for (size_t k = 0; k < plan.size(); ++k)
                biquad_tdf2_inplace(x, eq_peaking_coeffs(plan[k].freq, plan[k].q, plan[k].gain_db, rate), states[k]);
            // The formula's own section for the 1000 Hz band at 1500 Hz, run anyway.
            biquad_tdf2_inplace(x, eq_peaking_coeffs(1000, 1.0, gain, rate), states[0]);
            for (int64_t f = 0; f < x.frames(); ++f) ASSERT_TRUE(std::isfinite(x.at(0, f))) << rate << " " << gain;
        }
    }
}

TEST(EqResponse, FlatPlanIsZeroDecibelsEverywhere) {
    const std::vector<double> freqs = {0, 20, 1000, 10000, 22050};
    // Exact zeros, not near ones, even at 22050 Hz, which is half the rate.
    for (double v : eq_response_db(freqs, 44100, 0, std::vector<double>{0, 0, 0})) EXPECT_EQ(v, 0.0);
    // The 12 dB band sits at 1000 Hz, above half of 1500, so it is left out and the response stays
    // flat.
    for (double v : eq_response_db(freqs, 1500, 0, std::vector<double>{0, 12, 0})) EXPECT_EQ(v, 0.0);
}

TEST(EqResponse, ChainIsTheProductOfItsBands) {
    // Two overlapping bands one octave apart, evaluated as one chain and one by one.
    const std::vector<double> f = {700.0};
    const double both = eq_response_db(f, 48000, 2, std::vector<double>{0, 0, 0, 12, 12})[0];
    const double first = eq_response_db(f, 48000, 2, std::vector<double>{0, 0, 0, 12, 0})[0];
    const double second = eq_response_db(f, 48000, 2, std::vector<double>{0, 0, 0, 0, 12})[0];
    // Magnitudes multiply along the chain, so their decibels add.
    EXPECT_NEAR(both, first + second, 1e-9);
    // The fourth gain belongs to the 500 Hz band. At its own centre it gives the full 12 dB, and
    // the gains not listed add nothing.
    EXPECT_NEAR(eq_response_db(std::vector<double>{500.0}, 48000, 2, std::vector<double>{0, 0, 0, 12})[0], 12.0, 1e-9);
}

TEST(EqResponse, UnusableRateRaises) {
    EXPECT_THROW(eq_response_db(std::vector<double>{100.0}, 0.0, 0), std::invalid_argument);
    // NaN fails every ordered comparison, so a bare `rate <= 0` check would let it through. The
    // call throws although no gains are given and there is no band to work out.
    EXPECT_THROW(eq_response_db(std::vector<double>{100.0}, std::nan(""), 3), std::invalid_argument);
}
