// The equalizer and the dedicated Highpass and Lowpass over documents: responses
// against their analytic values, chunked runs against one whole run of the kernels,
// corner and stage clamping with its statistics, and the no-op cases.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "common/block_d.h"
#include "helpers_dsp/eq_kernels.h"
#include "helpers_dsp/filter_kernels.h"
#include "nodes/plans/plan_eq.h"
#include "nodes/plans/plan_filter_pass.h"
#include "test_chunked_plan_support.h"

namespace pellisar {
namespace {

using test::after_audio;
using test::recorded_document;
using test::row_peak;
using test::sine_amplitude;
using test::tones_block;

using test::RATE;

// A constant is a tone of 0 Hz, so a highpass has to settle to zero on it. The peak is taken from
// frame 24,000 on, which leaves the first half for whatever the sudden start at 0.5 stirs up.
TEST(PlanFilterPass, AHighpassRemovesDirectCurrent) {
    Block samples(2, 48000);
    samples.fill(0.5f);
    auto [store, doc] = recorded_document(samples, RATE);
    const auto edit = plan_filter_pass(*doc, 0, 48000, "highpass", {{"freq", 100.0}, {"poles", 2}}, "Highpass");
    const Block out = after_audio(*edit, 0, 48000);
    for (int c = 0; c < 2; ++c) EXPECT_LT(row_peak(out, c, 24000, 48000), 1e-6);
}

// At its corner every trapezoidal one-pole stage passes 1/√2 of the amplitude (the
// windows hold whole periods of the tone).
TEST(PlanFilterPass, TheCornerPassesOneOverRootTwoPerStage) {
    struct Case {
        std::string kind;
        double freq;
        int poles;
    };
    const std::vector<Case> cases = {{"lowpass", 1000.0, 1}, {"lowpass", 1000.0, 2}, {"highpass", 500.0, 3},
                                     {"highpass", 2000.0, 8}};
    for (const Case& k : cases) {
        auto [store, doc] = recorded_document(tones_block(1, 48000, RATE, {{k.freq, 0.5}}), RATE);
        // Chunks of 4,096 frames split the 48,000 into twelve, so the tone measured in the second
        // half has crossed several chunk borders.
        const auto edit =
            plan_filter_pass(*doc, 0, 48000, k.kind, {{"freq", k.freq}, {"poles", k.poles}}, k.kind, {.chunk = 4096});
        // Stages multiply: two give 0.5 × 1/2 = 0.25, eight give 0.5 × 1/16 = 0.03125. The
        // tolerance is a share of the expected value, so the quiet eight-stage case is held as
        // strictly as the loud ones.
        const double expected = 0.5 * std::pow(std::sqrt(0.5), k.poles);
        EXPECT_NEAR(sine_amplitude(after_audio(*edit, 0, 48000), 0, 24000, 48000), expected, 1e-3 * expected)
            << k.kind << " " << k.poles;
    }
}

TEST(PlanFilterPass, CornerAndStagesAreClampedAndReported) {
    struct Case {
        std::string kind;
        ProcessValues values;
        double freq;
        int poles;
    };
    // A key left out shows what the planner falls back on: two stages, and a corner of 20 Hz for
    // the highpass or 16,800 Hz for the lowpass at this rate. Values beyond the limits are pulled
    // in, 12 stages to 8 and 0 to 1, and a number written as text counts as that number.
    const std::vector<Case> cases = {
        {"lowpass", {{"freq", 30000.0}}, 16800.0, 2},
        {"highpass", {{"freq", 5.0}}, 20.0, 2},
        {"highpass", {{"poles", 12}}, 20.0, 8},
        {"lowpass", {{"poles", "3"}}, 16800.0, 3},
        {"lowpass", {{"poles", 0}}, 16800.0, 1},
        {"lowpass", {{"freq", 1000.0}}, 1000.0, 2},  // another kind is refused (test_plan_value_keys)
    };
    auto [store, doc] = recorded_document(test::lcg_noise_block(1, 2000, 0.5), RATE);
    for (const Case& k : cases) {
        PlanStats stats;
        // The edit is dropped on purpose: the statistics are filled by the planning call itself,
        // and they hold the values after clamping, not those asked for.
        plan_filter_pass(*doc, 0, 2000, k.kind, k.values, "Filter", {.stats = &stats});
        EXPECT_DOUBLE_EQ(stats["freq"].get<double>(), k.freq) << k.values.dump();
        EXPECT_EQ(stats["poles"].get<int>(), k.poles) << k.values.dump();
    }
}

TEST(PlanFilterPass, BadValuesAreRefusedWithTheLabel) {
    auto [store, doc] = recorded_document(test::lcg_noise_block(1, 2000, 0.5), RATE);
    // "3x" is here because a parser that stops at the first odd character would take it as 3, and
    // true because a boolean could slip through as 1.
    const std::vector<ProcessValues> bad = {
        {{"poles", "two"}}, {{"poles", "3x"}}, {{"freq", "high"}}, {{"poles", true}}};
    for (const ProcessValues& values : bad) {
        try {
            plan_filter_pass(*doc, 0, 2000, "highpass", values, "Highpass");
            // A non-fatal failure, so the remaining values are still tried.
            ADD_FAILURE() << values.dump() << " was taken";
        } catch (const std::invalid_argument& e) {
            // Searching backwards from position 0 can match nowhere but at the start, so this
            // demands that the message begins with the label.
            EXPECT_EQ(std::string(e.what()).rfind("Highpass: ", 0), 0u) << e.what();
        }
    }
}

TEST(PlanFilterPass, ChunkedRunEqualsOneRunOfTheBracketKernel) {
    const Block samples = test::lcg_noise_block(2, 70000, 0.7);
    auto [store, doc] = recorded_document(samples, RATE);
    // Nine full chunks cover 69,993 frames and leave a last one of 7. The odd size checks that the
    // state of the stages is handed on exactly, also into a very short chunk.
    const auto edit = plan_filter_pass(*doc, 0, 70000, "lowpass", {{"freq", 3000.0}, {"poles", 5}}, "Lowpass",
                                       {.chunk = 7777});
    std::vector<double> hp, lp;
    // Zero stages on the highpass side leave the lowpass as the one active half. The two state
    // vectors start empty, as at the start of a run.
    const Block expected =
        bracket_block(samples, 0.0, 0, tpt_one_pole_g(3000.0, RATE), 5, hp, lp).to_block();
    EXPECT_EQ(test::max_difference(after_audio(*edit, 0, 70000), expected), 0.0);
}

// Past the warm-up the state has forgotten where the run began, so a range inside the
// file comes out as the same stretch of a whole-file run.
TEST(PlanFilterPass, ARangeInsideTheFileMatchesTheWholeFileRun) {
    const Block samples = test::lcg_noise_block(1, 60000, 0.7);
    auto [store, doc] = recorded_document(samples, RATE);
    const ProcessValues values = {{"freq", 400.0}, {"poles", 4}};
    const auto whole = plan_filter_pass(*doc, 0, 60000, "highpass", values, "Highpass");
    const auto inner = plan_filter_pass(*doc, 40000, 50000, "highpass", values, "Highpass");
    // Close rather than equal, because the inner run has a shorter history behind frame 40,000
    // than the whole-file run has.
    EXPECT_LT(test::max_difference(after_audio(*inner, 40000, 50000), after_audio(*whole, 40000, 50000)), 1e-6);
    // Frames used for warming up must not be written: all that lies before the range stays bit for
    // bit the document's own.
    EXPECT_EQ(test::max_difference(after_audio(*inner, 0, 40000), doc->read(0, 40000)), 0.0);
}

// A peaking band gives exactly its gain at its centre.
TEST(PlanEq, ABandScalesATrackAtItsCentreByItsGain) {
    struct Case {
        int type;
        int slot;
        double centre;
        double gain_db;
    };
    // The slot counts from zero within the layout that eq_type picks, so the same gain key means
    // another frequency in another layout: slot 1 of type 0 sits at 1,000 Hz, slot 0 of type 2 at
    // 63 Hz.
    const std::vector<Case> cases = {{0, 1, 1000.0, 6.0}, {1, 4, 10000.0, -9.0}, {2, 0, 63.0, 3.0}};
    for (const Case& k : cases) {
        auto [store, doc] = recorded_document(tones_block(1, 96000, RATE, {{k.centre, 0.25}}), RATE);
        const auto edit =
            plan_eq(*doc, 0, 96000, {{"eq_type", k.type}, {"gain_" + std::to_string(k.slot), k.gain_db}});
        // Decibels to amplitude: +6 dB gives 0.25 × 1.995 = 0.499, and -9 dB gives 0.25 × 0.355 =
        // 0.089.
        const double expected = 0.25 * std::pow(10.0, k.gain_db / 20.0);
        EXPECT_NEAR(sine_amplitude(after_audio(*edit, 0, 96000), 0, 48000, 96000), expected, 1e-3 * expected)
            << k.centre;
    }
}

TEST(PlanEq, ChunkedRunEqualsOneRunOfThePeakingSections) {
    const Block samples = test::lcg_noise_block(2, 50000, 0.5);
    auto [store, doc] = recorded_document(samples, RATE);
    // Two of the five gains are next to nothing, 0.0 and 0.00001. Whatever eq_plan_bands makes of
    // them, the planner must treat them alike, or the exact comparison fails.
    const std::vector<double> gains = {2.0, 0.0, -3.0, 0.00001, 5.0};
    ProcessValues values = {{"eq_type", 1}};
    for (size_t i = 0; i < gains.size(); ++i) values["gain_" + std::to_string(i)] = gains[i];
    const auto edit = plan_eq(*doc, 0, 50000, values, "EQ", {.chunk = 999});

    BlockD expected = BlockD::from(samples);
    // The bands run in series over one block, each with a fresh state, since a section's memory
    // belongs to that section alone. The block is converted back once, after the last band.
    for (const EqBand& band : eq_plan_bands(1, gains)) {
        std::vector<double> state;
        biquad_tdf2_inplace(expected, eq_peaking_coeffs(band.freq, band.q, band.gain_db, RATE), state);
    }
    EXPECT_EQ(test::max_difference(after_audio(*edit, 0, 50000), expected.to_block()), 0.0);
}

TEST(PlanEq, TheBracketIsTheHighpassThenTheLowpass) {
    const Block samples = test::lcg_noise_block(1, 30000, 0.5);
    auto [store, doc] = recorded_document(samples, RATE);
    // Each value but the last lies outside its limits: the corners end at 20 and 16,800 Hz and
    // nine stages become eight, which are the numbers handed to the kernel below.
    const ProcessValues values = {
        {"eq_type", 3}, {"hp_freq", 5.0}, {"lp_freq", 90000.0}, {"hp_poles", 9}, {"lp_poles", "1"}};
    const auto edit = plan_eq(*doc, 0, 30000, values);
    std::vector<double> hp, lp;
    const Block expected =
        bracket_block(samples, tpt_one_pole_g(20.0, RATE), 8, tpt_one_pole_g(16800.0, RATE), 1, hp, lp).to_block();
    EXPECT_EQ(test::max_difference(after_audio(*edit, 0, 30000), expected), 0.0);
}

TEST(PlanEq, BandsThatChangeNothingGiveTheNoOpEditWithoutReading) {
    auto [store, doc] = recorded_document(test::lcg_noise_block(1, 3000, 0.5), RATE);
    const std::vector<ProcessValues> cases = {
        ProcessValues::object(),
        {{"eq_type", 2}, {"gain_0", 0.00009}, {"gain_7", -0.00005}},
        {{"eq_type", 0}, {"gain_3", 12.0}},  // the 3-band EQ has no fourth band
    };
    for (const ProcessValues& values : cases) {
        PlanStats stats;
        const auto edit = plan_eq(*doc, 0, 3000, values, "EQ", {.stats = &stats});
        EXPECT_EQ(edit->after(), doc->content()) << values.dump();
        // The no-op path leaves the statistics untouched, so a caller must not count on finding
        // keys in them.
        EXPECT_TRUE(stats.empty());
    }
    // The store's log runs over all the cases, so none of them fetched a single frame: the
    // decision comes from the values alone.
    EXPECT_TRUE(store->reads().empty());
}

}  // namespace
}  // namespace pellisar
