/*
 * Plans loop edits on small in-memory documents and inspects the returned edit, never applying it
 * to the document. Ramp documents number their samples, so a blended frame tells which source
 * frames went into it; sine documents serve for zero crossings and for how smoothly a loop plays
 * from its end back to its start. The amount of new audio is measured by looking for stores that
 * the document did not have before. The Find Loop cases replace the whole loop list, while the
 * Cross Loop cases work on one loop picked by its index.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>
#include <vector>

#include "common/core_constants.h"
#include "nodes/plans/plan_loops.h"
#include "test_plan_fixtures.h"

namespace pellisar {
namespace {

using test::make_document;
using test::ramp_block;
using test::ramp_value;
using test::sine_block;

// A sine of period 100 whose zero crossings (every 50 frames) are exact zeros.
Block sine_with_exact_zeros(int64_t frames) {
    Block b = sine_block(1, frames, 100.0);
    // The computed sine of a multiple of π is a tiny number rather than 0, so every 50th frame is
    // set to zero by hand. The nudge tests can then name the exact frame they expect.
    for (int64_t f = 0; f < frames; f += 50) b.at(0, f) = 0.0f;
    return b;
}

// The new audio of an edit: the length of the one segment over a store the document
// did not have.
int64_t written_frames(const ContentEdit& edit) {
    // Stores are compared by pointer, so source audio that the edit merely cuts into more segments
    // counts as nothing written.
    const auto before = edit.before()->segments();
    int64_t frames = 0;
    for (const Segment& s : *edit.after()->segments())
        if (std::none_of(before->begin(), before->end(), [&](const Segment& b) { return b.store == s.store; }))
            frames += s.length;
    return frames;
}

TEST(PlanFindLoop, ReplacesEveryLoopAndBlendsThePreLoopAudioIntoTheSeam) {
    const auto doc = make_document(ramp_block(2, 1000), 1000, {{10, 20}, {30, 60}}, {{5, "m"}});
    doc->set_selection(100, 200);
    // With a crossfade of 100 the tail 700 to 799 is blended with frames 300 to 399, those just
    // before the loop. Frame 799 ends up holding the value of 399, so playback jumping back to 400
    // carries on as the source did.
    const auto edit = plan_find_loop(*doc, 400, 800, 100);
    EXPECT_EQ(edit->label(), "Find Loop");
    EXPECT_EQ(edit->after_loops(), (std::vector<LoopRange>{{400, 800}}));
    EXPECT_EQ(edit->after_markers(), edit->before_markers());
    EXPECT_EQ(edit->after_sel(), (FrameRange{100, 200}));
    EXPECT_EQ(written_frames(*edit), 100);
    const Block audio = edit->after()->read(0, 1000);
    for (int c = 0; c < 2; ++c) {
        // Exact equality on both sides of the blend, at 699 and 800, because those frames still
        // come from the original store.
        EXPECT_EQ(audio.at(c, 699), ramp_value(c, 699));
        EXPECT_FLOAT_EQ(audio.at(c, 700), ramp_value(c, 700));  // the tail's own first frame
        EXPECT_FLOAT_EQ(audio.at(c, 799), ramp_value(c, 399));  // the frame before the loop start
        EXPECT_EQ(audio.at(c, 800), ramp_value(c, 800));
    }
}

TEST(PlanFindLoop, ALoopAtTheStartWritesNoAudioButStillReplacesTheLoops) {
    const auto doc = make_document(ramp_block(1, 1000), 1000, {{10, 20}});
    const auto edit = plan_find_loop(*doc, 0, 500, 441);
    // Nothing lies before frame 0 to blend in, so the content is the same object as before
    // although 441 frames were asked for; the edit carries the new loop alone.
    EXPECT_EQ(edit->after(), edit->before());
    EXPECT_EQ(edit->after_loops(), (std::vector<LoopRange>{{0, 500}}));
}

TEST(PlanFindLoop, TheCrossfadeIsLimitedToTheAudioBeforeTheLoop) {
    const auto doc = make_document(ramp_block(1, 1000));
    // Two different limits: a loop starting at 30 has 30 frames before it, and the loop 600 to 640
    // is itself 40 frames long.
    EXPECT_EQ(written_frames(*plan_find_loop(*doc, 30, 500, 441)), 30);
    EXPECT_EQ(written_frames(*plan_find_loop(*doc, 600, 640, 441)), 40);
}

TEST(PlanFindLoop, RefusesALoopOutsideTheFile) {
    const auto doc = make_document(ramp_block(1, 100));
    EXPECT_THROW(plan_find_loop(*doc, 50, 150), std::invalid_argument);
    // A loop of a single frame is refused as well, though it lies inside the file.
    EXPECT_THROW(plan_find_loop(*doc, 60, 61), std::invalid_argument);
    EXPECT_THROW(plan_find_loop(*doc, -5, 50), std::invalid_argument);
}

ProcessValues cross(std::string_view mode, std::string_view unit, double length, bool nudge = false,
                    std::string_view shape = "Sine") {
    return ProcessValues{{"mode", mode}, {"nudge", nudge}, {"shape", shape}, {"unit", unit}, {"length", length}};
}

TEST(PlanCrossLoop, TheLengthIsReadInItsUnitAndLimitedToHalfTheLoop) {
    struct Case {
        int64_t rate;
        ProcessValues values;
        int64_t frames;
    };
    // The loop has 1,000 frames, so no blend may exceed 500. Time is in milliseconds: 50 at 44,100
    // Hz asks for 2,205 frames and gets 500, while at 1,000 Hz one millisecond is one frame. A
    // negative length writes nothing.
    const std::vector<Case> cases = {
        {44100, cross("Pre-roll", "Percent", 10), 100},
        {44100, cross("Pre-roll", "Time", 50), 500},    // 2,205 frames asked
        {1000, cross("Pre-roll", "Time", 12.5), 12},    // 12.5 frames: halves go to even
        {1000, cross("Pre-roll", "Time", 13.5), 14},
        {1000, cross("Pre-roll", "Time", -4), 0},
    };
    for (const Case& c : cases) {
        const auto doc = make_document(ramp_block(1, 3000), c.rate, {{1000, 2000}});
        EXPECT_EQ(written_frames(*plan_cross_loop(*doc, 0, c.values)), c.frames) << c.values.dump();
    }
}

TEST(PlanCrossLoop, PreRollBlendsTheFramesBeforeTheLoopIntoItsEnd) {
    const auto doc = make_document(ramp_block(1, 3000), 1000, {{500, 600}, {1000, 2000}}, {{7, ""}});
    // Index 1 picks the loop 1,000 to 2,000, so the blend covers 1,900 to 1,999 and draws on 900
    // to 999.
    const auto edit = plan_cross_loop(*doc, 1, cross("Pre-roll", "Time", 100, false, "Linear"));
    EXPECT_EQ(edit->label(), "Cross Loop");
    EXPECT_EQ(edit->after_loops(), edit->before_loops());
    // The edit selects the loop it worked on and puts the cursor at its start.
    EXPECT_EQ(edit->after_sel(), (FrameRange{1000, 2000}));
    EXPECT_EQ(edit->after_cursor(), 1000);
    EXPECT_EQ(edit->after_markers(), edit->before_markers());
    const Block audio = edit->after()->read(0, 3000);
    EXPECT_EQ(audio.at(0, 1900), ramp_value(0, 1900));
    // The last frame takes the head in full, so 1,999 holds the value of 999 and leads into 1,000.
    // Half way, frame 1,950 is k = 50 and comes to 143,050 / 99, about 1,444.9.
    EXPECT_FLOAT_EQ(audio.at(0, 1999), ramp_value(0, 999));
    // Linear: frame k of the 100 weighs the head by k / 99.
    EXPECT_NEAR(audio.at(0, 1950), (49.0 * 1950 + 50.0 * 950) / 99.0, 1e-3);
    EXPECT_EQ(audio.at(0, 999), ramp_value(0, 999));  // the loop's opening stays
    EXPECT_EQ(audio.at(0, 1000), ramp_value(0, 1000));
}

TEST(PlanCrossLoop, AnUnknownShapeLabelBlendsAsSine) {
    const auto doc = make_document(ramp_block(1, 3000), 1000, {{1000, 2000}});
    const Block sine = plan_cross_loop(*doc, 0, cross("Pre-roll", "Time", 100, false, "Sine"))->after()->read(0, 3000);
    const Block other = plan_cross_loop(*doc, 0, cross("Pre-roll", "Time", 100, false, "Wobble"))->after()->read(0, 3000);
    const Block linear = plan_cross_loop(*doc, 0, cross("Pre-roll", "Time", 100, false, "Linear"))->after()->read(0, 3000);
    EXPECT_EQ(other.at(0, 1950), sine.at(0, 1950));
    // Guards the comparison above: if the shape had no effect at frame 1,950, an ignored label
    // could not be told from the sine.
    EXPECT_NE(linear.at(0, 1950), sine.at(0, 1950));
}

TEST(PlanCrossLoop, PreRollOnALoopAtTheStartRecordsOnlyANudge) {
    // The loop's end sits 6 frames before a zero crossing.
    const auto doc = make_document(sine_with_exact_zeros(2000), 1000, {{0, 994}});
    const auto plain = plan_cross_loop(*doc, 0, cross("Pre-roll", "Time", 100));
    EXPECT_EQ(plain->after(), plain->before());
    EXPECT_EQ(plain->after_loops(), plain->before_loops());

    const auto nudged = plan_cross_loop(*doc, 0, cross("Pre-roll", "Time", 100, true));
    EXPECT_EQ(nudged->after(), nudged->before());
    // The end moves from 994 to the crossing at 1,000 and the start already sits on one. The loop
    // change is recorded even though no audio is written.
    EXPECT_EQ(nudged->after_loops(), (std::vector<LoopRange>{{0, 1000}}));
}

TEST(PlanCrossLoop, TheNudgeMovesBothEndsToZeroCrossingsBeforeTheBlend) {
    const auto doc = make_document(sine_with_exact_zeros(3000), 1000, {{997, 1996}});
    const auto edit = plan_cross_loop(*doc, 0, cross("Pre-roll", "Time", 20, true));
    // The start moves by 3 frames and the end by 4. The selection follows the moved loop, not the
    // one stored in the document.
    EXPECT_EQ(edit->after_loops(), (std::vector<LoopRange>{{1000, 2000}}));
    EXPECT_EQ(edit->after_sel(), (FrameRange{1000, 2000}));
    EXPECT_EQ(written_frames(*edit), 20);
}

TEST(PlanCrossLoop, AnIndexOutsideTheListGivesTheNoOpEdit) {
    const auto doc = make_document(ramp_block(1, 100), 1000, {{10, 90}});
    // The list holds one loop, so 1 is the first index past its end. Such an index is no error
    // here, unlike a loop that lies outside the file.
    for (const int64_t index : {-1, 1, 7}) {
        const auto edit = plan_cross_loop(*doc, index, cross("Wrap", "Percent", 10));
        EXPECT_EQ(edit->after(), edit->before());
        EXPECT_EQ(edit->after_loops(), edit->before_loops());
    }
}

// The largest step between neighbouring frames of [from, to).
float largest_step(const Block& audio, int64_t from, int64_t to) {
    float step = 0.0f;
    // Starts at the second frame, so the step into the range from outside is left out; a range of
    // fewer than two frames gives 0.
    for (int64_t f = from + 1; f < to; ++f) step = std::max(step, std::fabs(audio.at(0, f) - audio.at(0, f - 1)));
    return step;
}

// The jump playback makes from the loop's last frame back to its first.
float seam_jump(const Block& audio, const LoopRange& loop) {
    // The end is exclusive: the last frame played is the one before it.
    return std::fabs(audio.at(0, loop.end - 1) - audio.at(0, loop.start));
}

TEST(PlanCrossLoop, WrapMakesThePlayedSeamContinuous) {
    // A loop of 1,037 frames over a sine of period 100 jumps by about 0.35 at its seam;
    // the wave itself moves by at most 0.032 from frame to frame.
    const auto doc = make_document(sine_block(1, 3000, 100.0), 1000, {{0, 1037}});
    const Block original = doc->read(0, 3000);
    const float natural = largest_step(original, 0, 3000);
    // Checks the test's own material: without a clear jump in the original, a smooth seam
    // afterwards would prove nothing.
    ASSERT_GT(seam_jump(original, {0, 1037}), 5 * natural);

    // Wrap needs no audio before the loop. It blends the loop's own opening into its end and moves
    // the start past the frames it used, here about 207 of 1,037, so the start is read from the
    // edit while the end must stay.
    const auto edit = plan_cross_loop(*doc, 0, cross("Wrap", "Percent", 20));
    ASSERT_EQ(edit->after_loops().size(), 1u);
    const LoopRange loop = edit->after_loops()[0];
    EXPECT_EQ(loop.end, 1037);
    const Block audio = edit->after()->read(0, 3000);
    EXPECT_LE(seam_jump(audio, loop), 1.05f * natural);
    // More slack than at the seam, because mixing two stretches of the sine that are out of step
    // can be a little steeper than the wave itself.
    EXPECT_LE(largest_step(audio, 0, 1037), 1.5f * natural);  // no click inside the blend either
    EXPECT_EQ(edit->after_sel(), (FrameRange{loop.start, loop.end}));
    EXPECT_EQ(edit->after_cursor(), loop.start);
    EXPECT_EQ(written_frames(*edit), loop.start);  // the frames blended in are not played again
}

TEST(PlanCrossLoop, PreRollMakesThePlayedSeamContinuous) {
    // The same 1,037 frames as in the Wrap test, but with 300 frames in front, so the blend can
    // draw on 100 to 299 and both loop points stay.
    const auto doc = make_document(sine_block(1, 3000, 100.0), 1000, {{300, 1337}});
    const float natural = largest_step(doc->read(0, 3000), 0, 3000);
    const auto edit = plan_cross_loop(*doc, 0, cross("Pre-roll", "Time", 200));
    EXPECT_EQ(edit->after_loops(), (std::vector<LoopRange>{{300, 1337}}));
    const Block audio = edit->after()->read(0, 3000);
    EXPECT_LE(seam_jump(audio, {300, 1337}), 1.05f * natural);
}

TEST(PlanCrossLoop, WrapBlendsALoopAtTheStartAndKeepsItALoop) {
    const auto doc = make_document(ramp_block(1, 100), 1000, {{0, 3}, {0, 40}});
    // Half of 3 frames would be 1.5, but the blend may not exceed half the loop in whole frames,
    // which is 1, so the loop becomes 1 to 3. In the second loop 100 percent is cut to 20 of 40
    // frames, which keeps the loop from vanishing.
    const auto tiny = plan_cross_loop(*doc, 0, cross("Wrap", "Percent", 50));
    EXPECT_EQ(tiny->after_loops()[0], (LoopRange{1, 3}));
    const auto half = plan_cross_loop(*doc, 1, cross("Wrap", "Percent", 100));
    EXPECT_EQ(half->after_loops()[1], (LoopRange{20, 40}));
    EXPECT_EQ(written_frames(*half), 20);
}

TEST(PlanCrossLoop, RefusesMalformedValuesAndLoopsOutsideTheFile) {
    const auto doc = make_document(ramp_block(1, 100), 1000, {{10, 90}, {50, 150}});
    EXPECT_THROW(plan_cross_loop(*doc, 0, ProcessValues{{"length", "long"}}), std::invalid_argument);
    EXPECT_THROW(plan_cross_loop(*doc, 0, ProcessValues{{"mode", 3}}), std::invalid_argument);
    // The second loop ends at 150 in a file of 100 frames; its values are sound, so the refusal
    // comes from the loop itself.
    EXPECT_THROW(plan_cross_loop(*doc, 1, cross("Wrap", "Percent", 10)), std::invalid_argument);
}

}  // namespace
}  // namespace pellisar
