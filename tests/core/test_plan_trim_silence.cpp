/*
 * Checks the edit that cuts the quiet ends off a range: its audio, loops, markers, selection and
 * cursor. The planner takes the document, the start and end of the range, the start and end of the
 * part to keep, and a fade length in frames. It returns an edit and leaves the document alone
 * until that edit is pushed, so the audio checks read the edit's after side.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "nodes/plans/plan_trim_silence.h"
#include "test_plan_fixtures.h"

namespace pellisar {
namespace {

using test::make_document;
using test::marker_frames;
using test::ramp_block;
using test::ramp_value;

TEST(PlanTrimSilence, KeepsTheLoudPartWithMicroFadesWhereItCut) {
    const auto doc = make_document(ramp_block(2, 1000));
    const auto edit = plan_trim_silence(*doc, 0, 1000, 100, 900, 11);
    EXPECT_EQ(edit->label(), "Trim Silence");
    EXPECT_EQ(doc->frames(), 1000);
    ASSERT_EQ(edit->after()->frames(), 800);
    const Block audio = edit->after()->read(0, 800);
    for (int c = 0; c < 2; ++c) {
        EXPECT_EQ(audio.at(c, 0), 0.0f);
        // An 11-frame fade has gain i / 10: 0 at frame 0, 0.5 at frame 5, 1 at frame 10. The tail
        // mirrors it over frames 789 to 799.
        EXPECT_FLOAT_EQ(audio.at(c, 5), ramp_value(c, 105) * 0.5f);
        EXPECT_EQ(audio.at(c, 10), ramp_value(c, 110));
        EXPECT_EQ(audio.at(c, 400), ramp_value(c, 500));
        EXPECT_EQ(audio.at(c, 789), ramp_value(c, 889));
        EXPECT_FLOAT_EQ(audio.at(c, 794), ramp_value(c, 894) * 0.5f);
        EXPECT_EQ(audio.at(c, 799), 0.0f);
    }
    EXPECT_EQ(edit->after_sel(), (FrameRange{0, 800}));
    EXPECT_EQ(edit->after_cursor(), 0);
}

TEST(PlanTrimSilence, NoFadeWhereNothingWasCutAndAOnePointRampChangesNothing) {
    const auto doc = make_document(ramp_block(1, 1000));
    // The kept part starts where the range starts, so only its end was cut and faded.
    const Block head_kept = plan_trim_silence(*doc, 0, 1000, 0, 900, 10)->after()->read(0, 900);
    EXPECT_EQ(head_kept.at(0, 0), ramp_value(0, 0));
    EXPECT_EQ(head_kept.at(0, 5), ramp_value(0, 5));
    EXPECT_EQ(head_kept.at(0, 899), 0.0f);

    // A one-point fade must mean gain 1, not 0, or the first and last kept frames would be
    // silenced.
    const Block one_point = plan_trim_silence(*doc, 0, 1000, 100, 900, 1)->after()->read(0, 800);
    EXPECT_EQ(one_point.at(0, 0), ramp_value(0, 100));
    EXPECT_EQ(one_point.at(0, 799), ramp_value(0, 899));
}

TEST(PlanTrimSilence, OverlappingFadesMultiply) {
    const auto doc = make_document(test::constant_block(1, 100, 1.0f));
    // The five kept frames are as long as each fade, so both fades cover all of them.
    const Block audio = plan_trim_silence(*doc, 0, 100, 40, 45, 5)->after()->read(0, 5);
    // Head ramp 0, .25, .5, .75, 1 times tail ramp 1, .75, .5, .25, 0.
    const std::vector<float> expected = {0.0f, 0.1875f, 0.25f, 0.1875f, 0.0f};
    for (int64_t i = 0; i < 5; ++i) EXPECT_FLOAT_EQ(audio.at(0, i), expected[static_cast<size_t>(i)]) << i;
}

TEST(PlanTrimSilence, LoopsAndMarkersMoveWithTheKeptAudio) {
    // Range [100, 900) keeps [200, 800): 200 frames go.
    const std::vector<LoopRange> loops = {{50, 90}, {120, 180}, {300, 500}, {150, 850}, {850, 950}};
    const std::vector<Marker> markers = {{50, "before"}, {150, "head"}, {300, "kept"}, {850, "tail"},
                                         {950, "after"}};
    const auto doc = make_document(ramp_block(1, 1000), 1000, loops, markers);
    const auto edit = plan_trim_silence(*doc, 100, 900, 200, 800, 0);
    // {120, 180} lies wholly in the cut head and is dropped. {150, 850} is clipped to the kept
    // part, then moves back 100 to {100, 700}. {850, 950} starts in the cut tail, so its start
    // lands on 700.
    EXPECT_EQ(edit->after_loops(), (std::vector<LoopRange>{{50, 90}, {200, 400}, {100, 700}, {700, 750}}));
    EXPECT_EQ(marker_frames(edit->after_markers()), (std::vector<int64_t>{50, 100, 200, 700, 750}));
    EXPECT_EQ(edit->after_markers()[2].name, "kept");
    EXPECT_EQ(edit->after_sel(), (FrameRange{100, 700}));
    EXPECT_EQ(edit->after_cursor(), 100);

    doc->edits().push(edit, *doc);
    EXPECT_EQ(doc->read(200, 201).at(0, 0), ramp_value(0, 300));  // "kept" still marks its sound
    EXPECT_EQ(marker_frames(doc->markers()), (std::vector<int64_t>{50, 100, 200, 700, 750}));
}

TEST(PlanTrimSilence, RefusesInvertedRanges) {
    const auto doc = make_document(ramp_block(1, 100));
    // First the range itself is inverted, then the part to keep.
    EXPECT_THROW(plan_trim_silence(*doc, 80, 20, 30, 40, 5), std::invalid_argument);
    EXPECT_THROW(plan_trim_silence(*doc, 0, 100, 60, 40, 5), std::invalid_argument);
}

}  // namespace
}  // namespace pellisar
