/*
 * Checks the planner that places a piece of audio into a document, either inserting it or laying
 * it over what is there. The tests build a document and a list of source segments, plan an edit
 * and mostly read the result from the edit itself, since the document changes only when the edit
 * is pushed to its history. They cover position and length arithmetic, markers, loops and
 * selection, gains, channel mapping, rate conversion, storage of long results, cancelling and
 * refused requests.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <vector>

#include "common/cancel_token.h"
#include "common/core_constants.h"
#include "nodes/plans/plan_combine.h"
#include "test_plan_fixtures.h"

namespace pellisar {
namespace {

using test::constant_block;
using test::make_document;
using test::marker_frames;
using test::ramp_block;
using test::ramp_value;

// Wraps the whole block as one segment over a memory store. The block is taken by value so that a
// temporary can be moved in.
std::vector<Segment> source_segments(Block audio) {
    return {test::whole_segment(test::memory_store(std::move(audio)))};
}

ProcessValues mode(std::string_view m) { return ProcessValues{{"mode", m}}; }

TEST(PlanCombine, AnEmptySourceGivesTheNoOpEdit) {
    const auto doc = make_document(ramp_block(1, 100));
    const auto edit = plan_combine(*doc, 10, {}, 1000, 1, mode("mix"));
    EXPECT_EQ(edit->after(), edit->before());
    EXPECT_EQ(edit->label(), "Combine");
}

TEST(PlanCombine, InsertOfTheSameFormatSplicesTheSourceItselfAndShiftsWhatFollows) {
    // One marker and the loop start sit exactly at the insert position and stay there. The marker
    // at 150 and the loop end at 180 lie behind it and move by the 50 inserted frames, to 200 and
    // 230.
    const auto doc = make_document(ramp_block(1, 200), 1000, {{100, 180}}, {{100, "at"}, {150, "after"}});
    const auto src = source_segments(constant_block(1, 50, -1.0f));
    PlanStats stats;
    const auto edit = plan_combine(*doc, 100, src, 1000, 1, mode(COMBINE_INSERT), "Paste: Insert", nullptr, {}, &stats);
    // Planning leaves the document at 200 frames; the push below makes the change.
    EXPECT_EQ(doc->frames(), 200);
    doc->edits().push(edit, *doc);
    EXPECT_EQ(doc->frames(), 250);
    const auto segments = doc->content()->segments();
    // The three are the document's first 100 frames, the source, and the document's other 100
    // frames.
    ASSERT_EQ(segments->size(), 3u);
    EXPECT_EQ((*segments)[1].store, src[0].store);  // no audio copied
    EXPECT_EQ(marker_frames(doc->markers()), (std::vector<int64_t>{100, 200}));
    EXPECT_EQ(doc->loops(), (std::vector<LoopRange>{{100, 230}}));
    EXPECT_EQ(doc->selection(), (FrameRange{100, 150}));
    EXPECT_EQ(stats, (PlanStats{{"frames", 50}}));
    EXPECT_EQ(edit->label(), "Paste: Insert");
}

TEST(PlanCombine, APositionPastTheEndIsClampedToTheEnd) {
    const auto doc = make_document(ramp_block(1, 100));
    const auto edit = plan_combine(*doc, 500, source_segments(constant_block(1, 10, 7.0f)), 1000, 1,
                                   mode(COMBINE_INSERT));
    // The 10 frames land at 100 to 109. Their value of 7.0 also shows that an insert does not
    // limit samples.
    EXPECT_EQ(edit->after()->frames(), 110);
    EXPECT_EQ(edit->after()->read(100, 101).at(0, 0), 7.0f);
    EXPECT_EQ(edit->after_sel(), (FrameRange{100, 110}));
}

TEST(PlanCombine, MixRunningPastTheEndGrowsTheFileAndIsNotLimited) {
    // Rate 100: a 3-second source at 1 s into a 2-second file.
    const auto doc = make_document(constant_block(1, 200, 1.0f), 100, {{10, 50}}, {{20, ""}});
    PlanStats stats;
    const auto edit = plan_combine(*doc, 100, source_segments(constant_block(1, 300, 1.0f)), 100, 1, mode("mix"),
                                   "Combine", nullptr, {}, &stats);
    const Block audio = edit->after()->read(0, 400);
    // The source covers 100 to 399, so the file grows from 200 to 400 frames. The two sides
    // overlap on 100 to 199, where 1 + 1 gives the peak of 2.
    ASSERT_EQ(edit->after()->frames(), 400);
    EXPECT_EQ(audio.at(0, 99), 1.0f);
    EXPECT_EQ(audio.at(0, 100), 2.0f);
    EXPECT_EQ(audio.at(0, 199), 2.0f);
    EXPECT_EQ(audio.at(0, 200), 1.0f);  // the document padded with silence
    EXPECT_EQ(stats["frames"], 300);
    EXPECT_EQ(stats["peak"], 2.0);
    EXPECT_EQ(stats["grew"], 200);
    // An overlay shifts no audio, so loops and markers keep their places, unlike after an insert.
    EXPECT_EQ(edit->after_loops(), edit->before_loops());
    EXPECT_EQ(edit->after_markers(), edit->before_markers());
    EXPECT_EQ(edit->after_sel(), (FrameRange{100, 400}));
}

TEST(PlanCombine, OverlayModesCombineTheTwoSidesWithTheirGains) {
    struct Case {
        std::string mode;
        float first, last;  // result at the first and last overlaid frame
    };
    // Document 1.0 at −6.02 dB (0.5), incoming 0.25 at +6.02 dB (0.5).
    const std::vector<Case> cases = {{"mix", 1.0f, 1.0f}, {"anything", 1.0f, 1.0f}, {"replace", 0.5f, 0.5f},
                                     {"crossfade", 0.5f, 0.5f}};
    // A mix adds 0.5 + 0.5, replace leaves the incoming 0.5 alone, and the crossfade has 0.5 at
    // both ends. The mode "anything" is expected to act as a mix.
    for (const Case& c : cases) {
        const auto doc = make_document(constant_block(1, 100, 1.0f));
        const ProcessValues values = {{"mode", c.mode}, {"dst_gain_db", 20 * std::log10(0.5)},
                                      {"src_gain_db", 20 * std::log10(2.0)}, {"shape", "s_curve"}};
        const auto edit = plan_combine(*doc, 20, source_segments(constant_block(1, 30, 0.25f)), 1000, 1, values);
        const Block audio = edit->after()->read(0, 100);
        // Frames 19 and 50 border the overlay and keep 1.0, so the document's gain applies only
        // where incoming audio lies over it.
        EXPECT_FLOAT_EQ(audio.at(0, 19), 1.0f) << c.mode;
        EXPECT_NEAR(audio.at(0, 20), c.first, 1e-6) << c.mode;
        EXPECT_NEAR(audio.at(0, 49), c.last, 1e-6) << c.mode;
        EXPECT_FLOAT_EQ(audio.at(0, 50), 1.0f) << c.mode;
    }
}

TEST(PlanCombine, CrossfadeRunsOverTheWholeIncomingLength) {
    const auto doc = make_document(constant_block(1, 100, 1.0f));
    // With 101 frames the fade has a frame exactly halfway: at 50 both weights are a half, and 1
    // and -1 cancel. Frame 100 lies past the document's end and holds the source alone.
    const auto edit = plan_combine(*doc, 0, source_segments(constant_block(1, 101, -1.0f)), 1000, 1,
                                   ProcessValues{{"mode", "crossfade"}});
    const Block audio = edit->after()->read(0, 101);
    EXPECT_EQ(audio.at(0, 0), 1.0f);
    EXPECT_NEAR(audio.at(0, 50), 0.0f, 1e-6);  // linear by default: the middle cancels
    EXPECT_EQ(audio.at(0, 100), -1.0f);
}

TEST(PlanCombine, AMappingWritesOnlyTheChannelsItNames) {
    const auto doc = make_document(ramp_block(2, 100));
    const auto src = source_segments(constant_block(1, 40, 0.5f));
    // The mapping's entry names the document channel that the source channel goes to. Here the
    // mono source goes to channel 1, channel 0 keeps its ramp, and frame 50 is the first one after
    // the overlay.
    const auto routed =
        plan_combine(*doc, 10, src, 1000, 1, ProcessValues{{"mode", "replace"}, {"mapping", {1}}});
    const Block audio = routed->after()->read(0, 100);
    EXPECT_EQ(audio.at(0, 20), ramp_value(0, 20));
    EXPECT_EQ(audio.at(1, 20), 0.5f);
    EXPECT_EQ(audio.at(1, 50), ramp_value(1, 50));

    // An entry of -1 sends the source channel nowhere, so even a replace leaves the audio as it
    // was.
    const auto dropped =
        plan_combine(*doc, 10, src, 1000, 1, ProcessValues{{"mode", "replace"}, {"mapping", {-1}}});
    const Block kept = dropped->after()->read(0, 100);
    for (int c = 0; c < 2; ++c)
        for (int64_t f = 0; f < 100; ++f) ASSERT_EQ(kept.at(c, f), ramp_value(c, f));
}

TEST(PlanCombine, AutomaticLayoutSpreadsAMonoSourceOverEveryChannel) {
    const auto doc = make_document(Block::zeros(2, 50));
    const auto edit = plan_combine(*doc, 0, source_segments(constant_block(1, 10, 0.25f)), 1000, 1,
                                   mode(COMBINE_INSERT));
    const Block audio = edit->after()->read(0, 10);
    EXPECT_EQ(audio.at(0, 5), 0.25f);
    EXPECT_EQ(audio.at(1, 5), 0.25f);
    EXPECT_EQ(edit->after()->frames(), 60);
}

TEST(PlanCombine, InsertOfAnotherRateIsResampledFirst) {
    const auto doc = make_document(Block::zeros(1, 100), 44100);
    const auto src = source_segments(test::sine_block(1, 4800, 48.0));
    PlanStats stats;
    // 4800 frames at 48000 last a tenth of a second, which is 4410 frames at 44100. Length and
    // selection are counted at the document's rate: 100 + 4410 and 50 + 4410.
    const auto edit = plan_combine(*doc, 50, src, 48000, 1, mode(COMBINE_INSERT), "Combine", nullptr, {}, &stats);
    EXPECT_EQ(stats["frames"], 4410);
    EXPECT_EQ(edit->after()->frames(), 4510);
    EXPECT_EQ(edit->after_sel(), (FrameRange{50, 4460}));
    // The resampled audio has to live in a new store, so the source's own store may not appear in
    // the result.
    for (const Segment& s : *edit->after()->segments()) EXPECT_NE(s.store, src[0].store);
}

TEST(PlanCombine, ALongCombineGoesToScratchAsOneRunAndReportsProgress) {
    const int64_t n = 1100000;  // stereo: above MATERIALIZE_RAM_BYTES
    const auto doc = make_document(constant_block(2, 1000, 0.5f));
    std::vector<double> fractions;
    PlanStats stats;
    const auto edit = plan_combine(*doc, 0, source_segments(constant_block(2, n, 0.25f)), 1000, 2, mode("mix"),
                                   "Combine", nullptr, [&](double f) { fractions.push_back(f); }, &stats);
    const auto segments = edit->after()->segments();
    // The source starts at 0 and outlasts the document, so no untouched stretch is left on either
    // side and the result can be a single segment.
    ASSERT_EQ(segments->size(), 1u);
    EXPECT_EQ(segments->front().store->kind(), "scratch");
    EXPECT_EQ(segments->front().length, n);
    // The read returns two frames: the last with the document under it, 0.5 + 0.25, and the first
    // past the document's end, 0.25 alone.
    EXPECT_EQ(edit->after()->read(999, 1001).at(1, 0), 0.75f);
    EXPECT_EQ(edit->after()->read(999, 1001).at(1, 1), 0.25f);
    ASSERT_GE(fractions.size(), 2u);
    // A first fraction below 1 shows that progress is reported during the run and not just at its
    // end.
    EXPECT_LT(fractions.front(), 1.0);
    EXPECT_EQ(fractions.back(), 1.0);
    EXPECT_TRUE(std::is_sorted(fractions.begin(), fractions.end()));
    EXPECT_FLOAT_EQ(stats["peak"].get<double>(), 0.75);
}

TEST(PlanCombine, CancelStopsAtAChunkBoundaryWithTheLabel) {
    const auto doc = make_document(constant_block(1, 100, 0.5f));
    // Long enough for two full chunks and 10 frames more, so a cancel after the first chunk leaves
    // work undone.
    const auto src = source_segments(constant_block(1, 2 * EDIT_CHUNK_FRAMES + 10, 0.25f));
    // An insert that routes its audio writes it chunk by chunk too.
    const std::vector<ProcessValues> requests = {mode("mix"), ProcessValues{{"mode", "insert"}, {"mapping", {0}}}};
    for (const ProcessValues& values : requests) {
        CancelToken token;
        int calls = 0;
        try {
            plan_combine(*doc, 0, src, 1000, 1, values, "Paste: Mix", &token, [&](double) {
                ++calls;
                token.cancel();
            });
            ADD_FAILURE() << values.dump() << " was not cancelled";
        } catch (const Cancelled& e) {
            EXPECT_STREQ(e.what(), "Paste: Mix");
        }
        // The token is cancelled inside the first report, and the run has to stop before it makes
        // a second.
        EXPECT_EQ(calls, 1) << values.dump();
    }
    EXPECT_EQ(doc->frames(), 100);
}

TEST(PlanCombine, BadRequestsAreRefusedBeforeAnythingIsWritten) {
    const auto doc = make_document(ramp_block(2, 100));
    const auto mono = source_segments(constant_block(1, 10, 1.0f));
    // The four requests have, in order, a rate of zero, a channel count that does not match the
    // segments, a mapping given as text and a gain given as text.
    EXPECT_THROW(plan_combine(*doc, 0, mono, 0, 1, mode("mix")), std::invalid_argument);
    EXPECT_THROW(plan_combine(*doc, 0, mono, 1000, 2, mode("mix")), std::invalid_argument);
    EXPECT_THROW(plan_combine(*doc, 0, mono, 1000, 1, ProcessValues{{"mapping", "left"}}), std::invalid_argument);
    EXPECT_THROW(plan_combine(*doc, 0, mono, 1000, 1, ProcessValues{{"src_gain_db", "loud"}}),
                 std::invalid_argument);
    EXPECT_EQ(doc->frames(), 100);
    EXPECT_FALSE(doc->edits().can_undo());
}

}  // namespace
}  // namespace pellisar
