/*
 * Checks the edits planned for trimming, replacing, reversing, gain and bias on documents holding
 * a ramp, whose value tells which source frame and channel a sample came from. A plan leaves its
 * document alone; the tests either read the edit's after() state or push the edit onto the
 * document's history and read the document. Ranges are half-open, and loops, markers, selection
 * and cursor are checked along with the audio where an edit touches them.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "nodes/plans/plan_structural.h"
#include "test_plan_fixtures.h"

namespace pellisar {
namespace {

using test::make_document;
using test::marker_frames;
using test::ramp_block;
using test::ramp_value;

// Passes when n frames of `audio` from `at` on hold the ramp from `source_frame` on. A failing
// ASSERT leaves only this helper, so the calling test runs on.
void expect_ramp(const Block& audio, int64_t at, int64_t source_frame, int64_t n, int channel = 0) {
    for (int64_t i = 0; i < n; ++i)
        ASSERT_EQ(audio.at(channel, at + i), ramp_value(channel, source_frame + i)) << "frame " << at + i;
}

TEST(PlanTrim, KeepsTheWindowWithItsLoopsAndMarkers) {
    const auto doc = make_document(ramp_block(1, 300), 1000, {{50, 150}}, {{100, "A"}, {200, "B"}});
    const auto edit = plan_trim(*doc, 100, 200);
    EXPECT_EQ(edit->label(), "Trim to Selection");
    EXPECT_EQ(doc->frames(), 300);  // planning changes nothing
    EXPECT_FALSE(doc->edits().can_undo());

    doc->edits().push(edit, *doc);
    EXPECT_EQ(doc->frames(), 100);
    expect_ramp(doc->read(0, 100), 0, 100, 100);
    // The loop 50–150 is cut to the window, 100–150, then moved back by 100.
    EXPECT_EQ(doc->loops(), (std::vector<LoopRange>{{0, 50}}));
    // Marker B sits on frame 200, the window's exclusive end, so it goes; A moves from 100 to 0.
    EXPECT_EQ(doc->markers(), (std::vector<Marker>{{0, "A"}}));
    EXPECT_EQ(doc->selection(), (FrameRange{0, 100}));
    EXPECT_EQ(doc->cursor(), 0);

    doc->edits().undo(*doc);
    EXPECT_EQ(doc->frames(), 300);
    // Undo must also bring back the marker that the trim dropped.
    EXPECT_EQ(marker_frames(doc->markers()), (std::vector<int64_t>{100, 200}));
}

// An inverted window trims to nothing here, whereas the replace, gain, bias and reverse plans
// throw on one.
TEST(PlanTrim, ClampsTheWindowAndKeepsNothingWhenItIsInverted) {
    const auto doc = make_document(ramp_block(1, 300));
    EXPECT_EQ(plan_trim(*doc, -50, 80, "Trim")->after()->frames(), 80);
    EXPECT_EQ(plan_trim(*doc, 250, 900)->after()->frames(), 50);
    EXPECT_EQ(plan_trim(*doc, 200, 100)->after()->frames(), 0);
    EXPECT_EQ(plan_trim(*doc, -50, 80, "Trim")->label(), "Trim");
}

TEST(PlanReplace, DeleteShiftsLoopsAndMarkersAndCollapsesTheSelection) {
    const auto doc = make_document(ramp_block(1, 400), 1000, {{150, 300}}, {{100, ""}, {150, ""}, {250, ""}});
    const auto edit = plan_replace(*doc, 100, 200, {}, "Delete");
    EXPECT_EQ(edit->label(), "Delete");
    doc->edits().push(edit, *doc);
    EXPECT_EQ(doc->frames(), 300);
    const Block audio = doc->read(0, 300);
    expect_ramp(audio, 0, 0, 100);
    expect_ramp(audio, 100, 200, 200);
    // The loop start, 150, lies in the deleted range and falls to the cut at 100; its end moves
    // from 300 to 200.
    EXPECT_EQ(doc->loops(), (std::vector<LoopRange>{{100, 200}}));
    EXPECT_EQ(marker_frames(doc->markers()), (std::vector<int64_t>{100, 150}));  // two land on 100, one kept
    EXPECT_EQ(doc->selection(), (FrameRange{100, 100}));
    EXPECT_EQ(doc->cursor(), 100);
}

TEST(PlanReplace, PastesSegmentsOverTheRangeAndSelectsThem) {
    const auto doc = make_document(ramp_block(2, 400));
    std::vector<Segment> pasted = doc->content()->slice(300, 350);
    const auto edit = plan_replace(*doc, 10, 20, std::move(pasted), "Paste");
    const Block audio = edit->after()->read(0, 440);
    // 400 frames less the 10 replaced plus the 50 pasted.
    EXPECT_EQ(edit->after()->frames(), 440);
    expect_ramp(audio, 10, 300, 50, 1);
    // Source frame 20, the first after the replaced range, now follows the paste at 10 + 50.
    expect_ramp(audio, 60, 20, 10, 1);
    EXPECT_EQ(edit->after_sel(), (FrameRange{10, 60}));
    EXPECT_EQ(edit->after_cursor(), 10);
}

TEST(PlanReplace, RefusesAudioOfAnotherChannelCountAndAnInvertedRange) {
    const auto doc = make_document(ramp_block(2, 100));
    const auto mono = make_document(ramp_block(1, 100));
    EXPECT_THROW(plan_replace(*doc, 0, 10, mono->content()->slice(0, 10), "Paste"), std::invalid_argument);
    // The empty replacement shows that the range alone is enough to be refused.
    EXPECT_THROW(plan_replace(*doc, 50, 10, {}, "Cut"), std::invalid_argument);
    EXPECT_EQ(doc->frames(), 100);
}

TEST(PlanReverse, MirrorsAudioLoopsAndMarkers) {
    const auto doc = make_document(ramp_block(1, 200), 1000, {{10, 30}}, {{10, "M"}});
    doc->set_selection(5, 50);
    const auto edit = plan_reverse(*doc, 0, 100);
    EXPECT_EQ(edit->label(), "Reverse");
    doc->edits().push(edit, *doc);
    const Block audio = doc->read(0, 200);
    for (int64_t f = 0; f < 100; ++f) ASSERT_EQ(audio.at(0, f), ramp_value(0, 99 - f));
    expect_ramp(audio, 100, 100, 100);
    // Loop edges mirror as boundaries: 10–30 becomes 100 − 30 to 100 − 10.
    EXPECT_EQ(doc->loops(), (std::vector<LoopRange>{{70, 90}}));
    // A marker follows the sample it names, so 10 goes to 99 − 10 = 89, one less than a boundary
    // would.
    EXPECT_EQ(marker_frames(doc->markers()), (std::vector<int64_t>{89}));
    // The selection set before planning is kept, neither mirrored nor widened to the reversed
    // range.
    EXPECT_EQ(doc->selection(), (FrameRange{5, 50}));
}

TEST(PlanGain, ComposesOntoTheRangeOnlyAndScalesAnOffset) {
    const auto doc = make_document(ramp_block(2, 100));
    doc->edits().push(plan_bias(*doc, 0, 100, 0.2, "Kill DC"), *doc);
    // Planned after the bias has been pushed, so the gain scales the offset too: (x + 0.2) × 0.5 =
    // x × 0.5 + 0.1. Frames 9, 10, 19 and 20 straddle both edges of the range.
    doc->edits().push(plan_gain(*doc, 10, 20, 0.5, "Gain"), *doc);
    const Block audio = doc->read(0, 100);
    EXPECT_FLOAT_EQ(audio.at(0, 9), ramp_value(0, 9) + 0.2f);
    EXPECT_FLOAT_EQ(audio.at(0, 10), ramp_value(0, 10) * 0.5f + 0.1f);
    EXPECT_FLOAT_EQ(audio.at(1, 19), ramp_value(1, 19) * 0.5f + 0.1f);
    EXPECT_FLOAT_EQ(audio.at(1, 20), ramp_value(1, 20) + 0.2f);
}

TEST(PlanGain, APerChannelGainSilencesOneChannel) {
    const auto doc = make_document(ramp_block(2, 50));
    const auto edit = plan_gain(*doc, 0, 50, GainT{1.0, 0.0}, "Silence");
    EXPECT_EQ(edit->after_sel(), doc->selection());
    const Block audio = edit->after()->read(0, 50);
    // Exact equality, as a gain of 1.0 must leave the other channel's samples untouched.
    EXPECT_EQ(audio.at(0, 30), ramp_value(0, 30));
    EXPECT_EQ(audio.at(1, 30), 0.0f);
}

TEST(StructuralPlans, AnEmptyRangeGivesTheNoOpEditThatStillCountsAsAStep) {
    const auto doc = make_document(ramp_block(1, 100), 1000, {{10, 40}}, {{5, "m"}});
    // Two ranges are empty as given; 150–200 becomes empty because it lies past the end of a
    // 100-frame document.
    const std::vector<std::shared_ptr<ContentEdit>> edits = {
        plan_gain(*doc, 30, 30, 0.0, "Silence"), plan_bias(*doc, 30, 30, 0.1, "Kill DC"),
        plan_reverse(*doc, 150, 200), plan_gain(*doc, 150, 200, -1.0, "Invert Phase")};
    for (const auto& edit : edits) {
        EXPECT_EQ(edit->after(), edit->before()) << edit->label();
        EXPECT_EQ(edit->after_loops(), edit->before_loops());
        EXPECT_EQ(edit->after_markers(), edit->before_markers());
    }
    // Even an edit that changes nothing takes an undo step and marks the document dirty.
    doc->edits().push(edits[0], *doc);
    EXPECT_TRUE(doc->edits().can_undo());
    EXPECT_TRUE(doc->dirty());
}

TEST(StructuralPlans, AnInvertedRangeIsRefused) {
    const auto doc = make_document(ramp_block(1, 100));
    // 60 and 10 both lie inside the file, so it is their order that is refused, not their bounds.
    EXPECT_THROW(plan_gain(*doc, 60, 10, 0.5, "Gain"), std::invalid_argument);
    EXPECT_THROW(plan_bias(*doc, 60, 10, 0.5, "Kill DC"), std::invalid_argument);
    EXPECT_THROW(plan_reverse(*doc, 60, 10), std::invalid_argument);
}

}  // namespace
}  // namespace pellisar
