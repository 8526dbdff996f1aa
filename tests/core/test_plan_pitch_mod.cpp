/*
 * Checks the pitch-and-modulation planner by planning an edit over a small synthetic document and
 * comparing the resulting audio with a reference built in the test. Most checks read the edit's
 * `after()` content without touching the document; the tape pitch test pushes the edit, because
 * loops, markers, selection and cursor are read back from the document. References come from the
 * DSP helpers or from plain arithmetic, and many must match bit for bit, so the order of float and
 * double conversions in the planner matters. The remaining tests cover no-op edits, refused input,
 * channel confinement, cancellation, progress and the reported peak.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>
#include <vector>

#include "common/cancel_token.h"
#include "common/core_constants.h"
#include "helpers_dsp/freq_shift.h"
#include "helpers_dsp/polyphase.h"
#include "nodes/plans/plan_pitch_mod.h"
#include "test_plan_signal_support.h"

namespace pellisar {
namespace {

using test::make_document;
using test::marker_frames;
using test::noise_block;
using test::same_bits;

// A whole number of frames, so it can be added to a sample index directly; integer division would
// drop the half frame of an even tap count.
constexpr int64_t SHIFT_DELAY = (FREQ_SHIFT_TAPS - 1) / 2;

// Gives one channel as a block of its own, so that `same_bits` can judge left and right
// separately.
Block pitch_mod_row_of(const Block& b, int64_t c) {
    Block out(1, b.frames());
    std::copy_n(b.row(c), b.frames(), out.row(0));
    return out;
}

// Silence until `onset`, then a sine of `period` frames on every channel.
Block gated_sine(int channels, int64_t frames, int64_t onset, double period) {
    // Every channel holds the same samples, so any later difference between channels comes from
    // the plan. An onset at or past `frames` leaves pure silence.
    Block b = Block::zeros(channels, frames);
    for (int64_t f = onset; f < frames; ++f) {
        // The phase counts from the onset, so the sine starts at zero without a click. With a
        // period of 16 the first values are 0, 0.19 and 0.35, which puts the first sample above
        // 0.25 two frames after the onset.
        const double phase = 2.0 * std::numbers::pi * static_cast<double>(f - onset) / period;
        const auto v = static_cast<float>(0.5 * std::sin(phase));
        for (int c = 0; c < channels; ++c) b.at(c, f) = v;
    }
    return b;
}

// The comparison is strict, and -1 means that no frame exceeds the level, so callers have to rule
// that out before using the result as a position.
int64_t first_loud_frame(const Block& b, int64_t c, float level) {
    for (int64_t f = 0; f < b.frames(); ++f)
        if (std::fabs(b.at(c, f)) > level) return f;
    return -1;
}

// The range is half-open and must not be empty: with `from == to` the division is 0 / 0 and the
// result is NaN, which fails any comparison.
double pitch_mod_rms(const Block& b, int64_t c, int64_t from, int64_t to) {
    double sum = 0.0;
    for (int64_t f = from; f < to; ++f) sum += static_cast<double>(b.at(c, f)) * b.at(c, f);
    return std::sqrt(sum / static_cast<double>(to - from));
}

// Three semitones of tape pitch change the length of the range, so a test that compares frame by
// frame with the source has to switch `tape_pitch` off in a copy.
const ProcessValues PITCH_MOD_EVERY_STAGE = {{"tape_pitch", true},  {"semitones", 3},     {"freq_shift", true},
                                   {"shift_hz", 40},      {"ring_mod", true},   {"ring_hz", 25},
                                   {"unison", true},      {"detune_cents", 15}, {"spread_pct", 60}};

TEST(PlanPitchMod, TapePitchAnOctaveUpHalvesTheRangeAndCarriesLoopsMarkersAndSelection) {
    const Block x = noise_block(1, 12000, 11);
    // The edit turns 4000..8000 into 2000 frames. Positions before the range stay, those inside
    // are halved from its start (5000 becomes 4000 + 1000 / 2 = 4500), and those after it move
    // back by 2000 (9000 becomes 7000).
    const auto doc = make_document(Block(x), 1000, {{100, 200}, {1000, 4000}, {5000, 6000}, {9000, 11000}},
                                   {{2000, "before"}, {6000, "inside"}, {10000, "after"}});
    const auto edit = plan_pitch_mod(*doc, 4000, 8000, {{"tape_pitch", true}, {"semitones", 12}});
    doc->edits().push(edit, *doc);

    EXPECT_EQ(doc->frames(), 10000);
    EXPECT_EQ(doc->loops(), (std::vector<LoopRange>{{100, 200}, {1000, 4000}, {4500, 5000}, {7000, 9000}}));
    EXPECT_EQ(marker_frames(doc->markers()), (std::vector<int64_t>{2000, 5000, 8000}));
    EXPECT_EQ(doc->markers()[1].name, "inside");
    EXPECT_EQ(doc->selection(), (FrameRange{4000, 6000}));
    EXPECT_EQ(doc->cursor(), 4000);

    // The second argument of `sub` is a length, while that of `read` is an end frame. The
    // reference resamples the range alone, so the bit-exact match also shows that the noise on
    // either side does not leak into its edges.
    const Block range = Block::copy_of(x.view().sub(4000, 4000));
    const Block halved = PolyphaseResampler(1, 2).resample(range);
    EXPECT_TRUE(same_bits(doc->read(4000, 6000), Block::copy_of(halved.view().sub(0, 2000))));
    EXPECT_TRUE(same_bits(doc->read(0, 4000), Block::copy_of(x.view().sub(0, 4000))));
    // The tail that began at 8000 now begins at 6000 and must be moved, not recomputed.
    EXPECT_TRUE(same_bits(doc->read(6000, 10000), Block::copy_of(x.view().sub(8000, 4000))));
}

TEST(PlanPitchMod, NothingToDoGivesTheNoOpEdit) {
    const auto doc = make_document(noise_block(2, 1000, 1), 1000);
    // A stage can be idle in two ways: its flag is on with an amount of zero, or an amount is
    // given without its flag. Both, and an empty object, must hand back the content the edit
    // started from.
    const ProcessValues all_at_zero = {{"tape_pitch", true}, {"semitones", 0},    {"freq_shift", true},
                                       {"shift_hz", 0},      {"ring_mod", true},  {"ring_hz", 0},
                                       {"unison", true},     {"detune_cents", 0}};
    const ProcessValues amounts_without_flags = {{"semitones", 5}, {"shift_hz", 10}, {"ring_hz", 30}};
    for (const ProcessValues& values : {all_at_zero, amounts_without_flags, ProcessValues::object()}) {
        const auto edit = plan_pitch_mod(*doc, 0, 1000, values);
        EXPECT_EQ(edit->after(), edit->before()) << values.dump();
        EXPECT_EQ(edit->label(), "Pitch & Mod");
    }
    // An empty range is no error, even with every stage active; an inverted one is, as the next
    // test shows.
    EXPECT_EQ(plan_pitch_mod(*doc, 700, 700, PITCH_MOD_EVERY_STAGE)->after(), doc->content());
    EXPECT_EQ(plan_pitch_mod(*doc, 2000, 3000, PITCH_MOD_EVERY_STAGE)->after(), doc->content());  // clamped to nothing
}

TEST(PlanPitchMod, RefusesAnInvertedRangeAndMalformedValues) {
    const auto doc = make_document(noise_block(1, 100, 1), 1000);
    // Both ends lie inside the document, so it is their order that is refused. The other two calls
    // pass a valid range and fail on the value: a string for a number, then an amount out of
    // bounds.
    EXPECT_THROW(plan_pitch_mod(*doc, 50, 10, PITCH_MOD_EVERY_STAGE), std::invalid_argument);
    EXPECT_THROW(plan_pitch_mod(*doc, 0, 100, {{"tape_pitch", true}, {"semitones", "up"}}), std::invalid_argument);
    EXPECT_THROW(plan_pitch_mod(*doc, 0, 100, {{"tape_pitch", true}, {"semitones", 400}}), std::invalid_argument);
}

TEST(PlanPitchMod, ConfinedToTheRightChannelLeavesTheLeftSampleForSample) {
    const Block x = noise_block(2, 3000, 12);
    const auto doc = make_document(Block(x), 8000);
    ProcessValues values = PITCH_MOD_EVERY_STAGE;
    // Tape pitch would shorten the range, and the 3000 frames compared below would no longer line
    // up with the source.
    values["tape_pitch"] = false;
    const auto edit = plan_pitch_mod(*doc, 500, 2500, values, "Pitch & Mod", 700, nullptr, {}, nullptr,
                                     std::vector<int>{1});
    const Block out = edit->after()->read(0, 3000);
    EXPECT_TRUE(same_bits(pitch_mod_row_of(out, 0), pitch_mod_row_of(x, 0)));
    EXPECT_FALSE(same_bits(pitch_mod_row_of(out, 1), pitch_mod_row_of(x, 1)));
    EXPECT_EQ(edit->after_sel(), (FrameRange{500, 2500}));
}

TEST(PlanPitchMod, SmallAndDefaultChunksGiveTheSameAudio) {
    const auto doc = make_document(noise_block(2, 9000, 13), 8000);
    // Three semitones up shorten 7000 frames to about 5886, so the result ends well before frame
    // 9000 and the comparison relies on `read` stopping at the end. Any stage that restarted its
    // state at a chunk border would show up here as differing bits.
    const Block small = plan_pitch_mod(*doc, 1000, 8000, PITCH_MOD_EVERY_STAGE, "Pitch & Mod", 333)->after()->read(0, 9000);
    const auto whole = plan_pitch_mod(*doc, 1000, 8000, PITCH_MOD_EVERY_STAGE)->after();
    EXPECT_TRUE(same_bits(small, whole->read(0, whole->frames())));
}

// The shifter's FIR delay is taken out: the result equals shifting the whole signal
// and reading it (taps − 1) ÷ 2 frames later.
TEST(PlanPitchMod, TheFrequencyShiftStaysAlignedWithTheUnshiftedChannel) {
    const Block x = noise_block(2, 8000, 14);
    const auto doc = make_document(Block(x), 8000);
    const ProcessValues shift = {{"freq_shift", true}, {"shift_hz", 300}};
    const auto edit = plan_pitch_mod(*doc, 100, 6000, shift, "Shift", 1000, nullptr, {}, nullptr, std::vector<int>{1});
    const Block out = edit->after()->read(0, 8000);

    FreqShiftState state;
    // The last output frame, 5999, is found at 5999 + `SHIFT_DELAY`, hence the longer input; the
    // document's 2000 frames past the range leave room for it. Starting at frame 0 gives the
    // filter the 100 frames before the range as history.
    const Rows64 shifted = freq_shift_block(x.view().sub(0, 6000 + SHIFT_DELAY), 300.0, 8000.0, state);
    // Row 0 keeps the source samples, since the plan is confined to channel 1; the loop replaces
    // row 1 alone.
    Block expected = Block::copy_of(x.view().sub(100, 5900));
    for (int64_t f = 0; f < 5900; ++f)
        expected.at(1, f) = static_cast<float>(shifted[1][static_cast<size_t>(f + 100 + SHIFT_DELAY)]);
    EXPECT_TRUE(same_bits(Block::copy_of(out.view().sub(100, 5900)), expected));
}

TEST(PlanPitchMod, AShiftedOnsetLandsOnTheFrameOfTheDryOne) {
    const auto doc = make_document(gated_sine(2, 6000, 3000, 16.0), 8000);
    // The 500 Hz tone becomes 700 Hz on the right channel, so the waveforms differ and only the
    // onsets can be compared. The tolerance of 8 frames is half a period of the dry sine.
    const ProcessValues shift = {{"freq_shift", true}, {"shift_hz", 200}};
    const Block out = plan_pitch_mod(*doc, 1000, 6000, shift, "Shift", 512, nullptr, {}, nullptr,
                                     std::vector<int>{1})->after()->read(0, 6000);
    const int64_t dry_onset = first_loud_frame(out, 0, 0.25f);
    const int64_t shifted_onset = first_loud_frame(out, 1, 0.25f);
    EXPECT_GE(dry_onset, 3000);
    EXPECT_NEAR(static_cast<double>(shifted_onset), static_cast<double>(dry_onset), 8.0);
}

TEST(PlanPitchMod, TheLastFramesOfTheRangeAreShiftedAudio) {
    // The range ends with the document, so the frames that the delay compensation looks ahead to
    // lie past the last sample.
    const auto doc = make_document(gated_sine(2, 4000, 3900, 16.0), 8000);  // sound only in the last 100 frames
    const ProcessValues shift = {{"freq_shift", true}, {"shift_hz", 200}};
    const Block out = plan_pitch_mod(*doc, 0, 4000, shift)->after()->read(0, 4000);
    EXPECT_EQ(out.frames(), 4000);
    EXPECT_GT(pitch_mod_rms(out, 1, 3910, 4000), 0.5 * pitch_mod_rms(out, 0, 3910, 4000));
}

TEST(PlanPitchMod, UnisonVoicesComeFromTheMonoMix) {
    // Opposite channels mix to silence, so only the centre gain remains.
    Block x = noise_block(2, 2000, 15);
    // Voices made from each channel separately would leave a residue here. The expected value is
    // multiplied in double and rounded to float once, which the exact comparison depends on.
    for (int64_t f = 0; f < 2000; ++f) x.at(1, f) = -x.at(0, f);
    const auto doc = make_document(Block(x), 8000);
    const Block out = plan_pitch_mod(*doc, 0, 2000, {{"unison", true}})->after()->read(0, 2000);
    for (int64_t c = 0; c < 2; ++c)
        for (int64_t f = 0; f < 2000; ++f)
            ASSERT_EQ(out.at(c, f), static_cast<float>(static_cast<double>(x.at(c, f)) * UNISON_CENTRE_GAIN));
}

TEST(PlanPitchMod, CancellationRaisesTheLabelProgressReachesOneAndThePeakIsReported) {
    const auto doc = make_document(noise_block(2, 5000, 16), 8000);
    CancelToken token;
    token.cancel();
    try {
        plan_pitch_mod(*doc, 0, 5000, PITCH_MOD_EVERY_STAGE, "Octaver", 1000, &token);
        FAIL() << "no Cancelled";
    } catch (const Cancelled& e) {
        EXPECT_STREQ(e.what(), "Octaver");
    }

    std::vector<double> seen;
    PlanStats stats;
    // No `ring_hz` is given, so the stage runs at its default. Ring modulation needs no
    // preparatory pass, which leaves one report for each of the three 1000-frame chunks.
    ProcessValues ring = {{"ring_mod", true}};
    const auto edit = plan_pitch_mod(*doc, 1000, 4000, ring, "Pitch & Mod", 1000, nullptr,
                                     [&](double f) { seen.push_back(f); }, &stats);
    EXPECT_EQ(seen, (std::vector<double>{1.0 / 3.0, 2.0 / 3.0, 1.0}));
    const Block range = edit->after()->read(1000, 4000);
    // The peak is taken from the finished float samples of both channels, so the planner must
    // measure after narrowing to float for the figures to be equal.
    float peak = 0.0f;
    for (size_t i = 0; i < range.size(); ++i) peak = std::max(peak, std::fabs(range.data()[i]));
    EXPECT_EQ(stats["out_peak"].get<double>(), static_cast<double>(peak));
}

// Confined to the right channel, the peak is the right's: the louder left keeps its
// samples and stays out of the figure.
TEST(PlanPitchMod, AConfinedRunReportsThePeakOfItsOwnChannels) {
    Block louder_left = noise_block(2, 5000, 16);
    // Tripling the left makes a peak taken over both channels differ from the right's own. The
    // copy below has to be made before the block is moved into the document.
    for (int64_t f = 0; f < louder_left.frames(); ++f) louder_left.at(0, f) *= 3.0f;
    const Block before = louder_left;
    const auto doc = make_document(std::move(louder_left), 8000);
    PlanStats stats;
    const auto edit = plan_pitch_mod(*doc, 1000, 4000, {{"ring_mod", true}}, "Pitch & Mod", 1000, nullptr, {}, &stats,
                                     std::vector<int>{1});
    const Block out = edit->after()->read(0, 5000);
    float right_peak = 0.0f;
    for (int64_t f = 1000; f < 4000; ++f) right_peak = std::max(right_peak, std::fabs(out.at(1, f)));
    for (int64_t f = 0; f < 5000; ++f) ASSERT_EQ(out.at(0, f), before.at(0, f)) << "left, frame " << f;
    EXPECT_EQ(stats["out_peak"].get<double>(), static_cast<double>(right_peak));
}

}  // namespace
}  // namespace pellisar
