/*
 * Checks plan_convolution, which convolves a whole document with an impulse response and returns
 * an edit holding the new content. Parameters arrive as named values, and the tests look at the
 * resulting audio, the selection, the statistics and the progress reports. Short documents cover
 * length, mix, refusal and cancellation. Documents just too large for memory cover the streamed
 * route into scratch storage, with convolve_ir run over the whole signal as reference. A wet-only
 * mix takes one pass and any partial mix checked here takes two, which is why the two are compared
 * with that reference under different tolerances.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/cancel_token.h"
#include "common/core_constants.h"
#include "helpers_dsp/convolve_ir.h"
#include "nodes/plans/plan_convolution.h"
#include "sample_store/gain.h"
#include "test_plan_fixtures.h"

namespace pellisar {
namespace {

// A 4-frame response whose first frame is 1: the wet signal starts as the dry one.
Block response_block(int channels) {
    Block ir(channels, 4);
    for (int c = 0; c < channels; ++c) {
        // The taps are the same on each channel. Four of them make the tail three frames long,
        // which the length checks below rely on.
        const float taps[] = {1.0f, 0.5f, 0.25f, 0.125f};
        std::copy(taps, taps + 4, ir.row(c));
    }
    return ir;
}

// The second marker sits on the last frame and the loop ends shortly before it, so a shift caused
// by the growing file would show.
WaveDocumentPtr ten_frame_document(int channels = 2) {
    Block audio = test::sine_block(channels, 10, 5.0, 0.5);
    return test::make_document(std::move(audio), 1000, {{2, 8}}, {{3, "hit"}, {9, "last"}});
}

TEST(PlanConvolution, KeepingTheTailGrowsTheFileByTheResponseLengthLessOne) {
    struct Case {
        bool keep_tail;
        int64_t frames;
        int64_t grew;
    };
    // A full convolution has 10 + 4 - 1 = 13 frames; without the tail the length stays at 10.
    for (const Case& c : {Case{true, 13, 3}, Case{false, 10, 0}}) {
        SCOPED_TRACE(c.keep_tail);
        const auto doc = ten_frame_document();
        PlanStats stats;
        const auto edit = plan_convolution(*doc, response_block(2), {{"keep_tail", c.keep_tail}}, "Convolution",
                                           nullptr, {}, &stats);
        EXPECT_EQ(edit->after()->frames(), c.frames);
        EXPECT_EQ(stats["frames"], c.frames);
        EXPECT_EQ(stats["grew"], c.grew);
        EXPECT_GT(stats["peak"].get<double>(), 0.0);
        // The selection after the edit covers the whole output, the added tail included.
        EXPECT_EQ(edit->after_sel(), (FrameRange{0, c.frames}));
        EXPECT_EQ(edit->label(), "Convolution");
    }
}

TEST(PlanConvolution, GrowingTheFileMovesNoMarkerLoopOrCursor) {
    const auto doc = ten_frame_document();
    doc->set_cursor(7);
    const auto loops = doc->loops();
    const auto markers = doc->markers();
    // With no parameters the file still grows to 13 frames, so keeping the tail is the default.
    doc->edits().push(plan_convolution(*doc, response_block(2), {}), *doc);
    EXPECT_EQ(doc->frames(), 13);
    EXPECT_EQ(doc->loops(), loops);
    EXPECT_EQ(doc->markers(), markers);
    EXPECT_EQ(doc->cursor(), 7);
    EXPECT_EQ(doc->selection(), (FrameRange{0, 13}));
    // Undo must bring back the old length as well, with loops and markers still equal to the
    // copies taken before the push.
    doc->edits().undo(*doc);
    EXPECT_EQ(doc->frames(), 10);
    EXPECT_EQ(doc->loops(), loops);
    EXPECT_EQ(doc->markers(), markers);
}

TEST(PlanConvolution, MixAndWetGainShapeTheOutput) {
    const auto doc = ten_frame_document(1);
    const Block dry = doc->read(0, 10);
    // A single frame of 1 also adds no tail, so the output has 10 frames and differs from the
    // input by the wet gain alone: -6 dB is a factor of about 0.501. No mix is given, which shows
    // that the default is fully wet.
    const Block unit = test::constant_block(1, 1, 1.0f);  // the wet signal is the dry one
    PlanStats stats;
    const auto wet = plan_convolution(*doc, unit, {{"wet_gain_db", -6.0}}, "Convolution", nullptr, {}, &stats);
    const Block out = wet->after()->read(0, 10);
    for (int64_t f = 0; f < 10; ++f) EXPECT_NEAR(out.at(0, f), dry.at(0, f) * std::pow(10.0, -6.0 / 20.0), 1e-6);
    // With no wet signal in the mix, the dry audio comes back and is padded with silence: frames
    // 10 to 12 exist because the tail is still kept.
    const auto dry_only = plan_convolution(*doc, response_block(1), {{"mix", 0}});
    const Block kept = dry_only->after()->read(0, 13);
    for (int64_t f = 0; f < 10; ++f) EXPECT_FLOAT_EQ(kept.at(0, f), dry.at(0, f));
    for (int64_t f = 10; f < 13; ++f) EXPECT_EQ(kept.at(0, f), 0.0f);
}

// Unlike a refusal, an empty document or an empty response yields an edit whose content is the
// document's own list. The cases are a document without frames, a response with channels but no
// frames, and a default view.
TEST(PlanConvolution, NothingToConvolveGivesTheNoOpEdit) {
    const auto empty = test::make_document(Block(2, 0), 1000);
    EXPECT_EQ(plan_convolution(*empty, response_block(2), {})->after(), empty->content());
    const auto doc = ten_frame_document();
    const Block no_frames(2, 0);
    EXPECT_EQ(plan_convolution(*doc, no_frames, {})->after(), doc->content());
    EXPECT_EQ(plan_convolution(*doc, ConstBlockView{}, {})->after(), doc->content());
}

TEST(PlanConvolution, AResponseOfAnotherChannelCountIsRefusedBeforeAnyWork) {
    const auto doc = ten_frame_document(2);
    // Both too few and too many channels are refused: a mono response is not spread over a stereo
    // file. The values 1 and 3 also exercise the singular and plural wording of the message.
    for (int rows : {1, 3}) {
        SCOPED_TRACE(rows);
        bool progressed = false;
        try {
            plan_convolution(*doc, response_block(rows), {}, "Convolution", nullptr, [&](double) { progressed = true; });
            FAIL() << "not refused";
        } catch (const std::invalid_argument& e) {
            EXPECT_EQ(std::string(e.what()), "Convolution: the impulse response has " + std::to_string(rows) +
                                                 (rows == 1 ? " channel" : " channels") +
                                                 " but the file has 2 channels; fit the response to the file's "
                                                 "channels first.");
        }
        // The check must come before the first progress report, so a refusal costs no processing.
        EXPECT_FALSE(progressed);
    }
    // The response fits here, so the exception comes from the mix value being text instead of a
    // number.
    EXPECT_THROW(plan_convolution(*doc, response_block(2), {{"mix", "wet"}}), std::invalid_argument);
}

TEST(PlanConvolution, ProgressEndPointsAndCancellation) {
    const auto doc = ten_frame_document();
    std::vector<double> seen;
    plan_convolution(*doc, response_block(2), {}, "Convolution", nullptr, [&](double f) { seen.push_back(f); });
    // A wet-only mix makes one pass, reported chunk by chunk up to 0.9; the splice follows.
    ASSERT_GE(seen.size(), 2u);
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    // There is no report at zero; the first one follows some finished work.
    EXPECT_GT(seen.front(), 0.0);
    EXPECT_DOUBLE_EQ(seen.back(), 0.9);
    seen.clear();
    // At 50 percent the wet peak must be known before wet and dry can be added, since the wet part
    // is normalised first. That takes a pass of its own.
    plan_convolution(*doc, response_block(2), {{"mix", 50}}, "Convolution", nullptr, [&](double f) { seen.push_back(f); });
    // The peak pass ends at 0.2; the mixed output pass follows.
    EXPECT_NE(std::find(seen.begin(), seen.end(), 0.2), seen.end());
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    EXPECT_DOUBLE_EQ(seen.back(), 0.9);

    CancelToken token;
    // Cancelled before the call, so the planner must stop before it finishes a single chunk.
    token.cancel();
    seen.clear();
    try {
        plan_convolution(*doc, response_block(2), {}, "Convolution", &token, [&](double f) { seen.push_back(f); });
        FAIL() << "not cancelled";
    } catch (const Cancelled& c) {
        EXPECT_EQ(std::string(c.what()), "Convolution");
    }
    EXPECT_TRUE(seen.empty());  // the first read polls the token
}

TEST(PlanConvolution, ALongOutputStreamsIntoOneScratchSegmentEqualToTheKernel) {
    // Just above what stays in memory: the output goes to scratch chunk by chunk, the
    // last chunk shorter than the others.
    const int64_t frames = MATERIALIZE_RAM_BYTES / 8 + 1000;
    const auto doc = test::make_document(test::sine_block(2, frames, 97.0, 0.5), 48000);
    const Block dry = doc->read(0, frames);
    const Block response = response_block(2);
    PlanStats stats;
    const auto edit = plan_convolution(*doc, response, {{"mix", 80}}, "Convolution", nullptr, {}, &stats);
    const auto segments = edit->after()->segments();
    // One segment means that the chunks were appended to a single store rather than each becoming
    // a segment.
    ASSERT_EQ(segments->size(), 1u);
    EXPECT_EQ(segments->front().store->kind(), "scratch");
    // The kernel takes the mix as a fraction and the wet gain as a factor, so 80 percent becomes
    // 0.8 and the default gain becomes 1.0.
    const Block expected = convolve_ir(dry, response, 0.8, 1.0, true, true);
    ASSERT_EQ(edit->after()->frames(), expected.frames());
    const Block got = edit->after()->read(0, expected.frames());
    float peak = 0.0f;
    for (int64_t c = 0; c < 2; ++c)
        for (int64_t f = 0; f < got.frames(); ++f) {
            // Exact equality, because here both routes mix wet and dry in the same way. The
            // wet-only test further down cannot ask for this.
            ASSERT_EQ(got.at(c, f), expected.at(c, f)) << c << ", " << f;
            peak = std::max(peak, std::fabs(got.at(c, f)));
        }
    EXPECT_DOUBLE_EQ(stats["peak"].get<double>(), peak);
}

TEST(PlanConvolution, AWetOnlyMixGoesThroughOnceAndMatchesTheKernelWithinRounding) {
    // In memory and, just above what stays there, in scratch; with and without the tail.
    struct Case {
        int64_t frames;
        bool keep_tail;
        double wet_gain_db;
    };
    // The four cases pair each storage route with both tail settings, and vary the wet gain
    // between -6 and +3 dB.
    const Block response = response_block(2);
    for (const Case& c : {Case{500, true, 0.0}, Case{500, false, -6.0}, Case{MATERIALIZE_RAM_BYTES / 8 + 1000, true, 3.0},
                          Case{MATERIALIZE_RAM_BYTES / 8 + 1000, false, 0.0}}) {
        SCOPED_TRACE(testing::Message() << c.frames << " frames, tail " << c.keep_tail);
        const auto doc = test::make_document(test::sine_block(2, c.frames, 97.0, 0.5), 48000);
        const Block dry = doc->read(0, c.frames);
        PlanStats stats;
        const auto edit = plan_convolution(*doc, response,
                                           {{"mix", 100}, {"wet_gain_db", c.wet_gain_db}, {"keep_tail", c.keep_tail}},
                                           "Convolution", nullptr, {}, &stats);
        const auto segments = edit->after()->segments();
        ASSERT_EQ(segments->size(), 1u);
        // The segment carries the normalising factor (the wet peak is above the dry one here).
        EXPECT_FALSE(gain_is_unity(segments->front().gain));
        const Block expected = convolve_ir(dry, response, 1.0, std::pow(10.0, c.wet_gain_db / 20.0), true, c.keep_tail);
        ASSERT_EQ(edit->after()->frames(), expected.frames());
        const Block got = edit->after()->read(0, expected.frames());
        float peak = 0.0f;
        for (int64_t ch = 0; ch < 2; ++ch)
            for (int64_t f = 0; f < got.frames(); ++f) {
                // The gain is applied to stored 32-bit samples on reading, which rounds once more
                // than the kernel does. The tolerance is relative, so where the kernel gives zero,
                // zero is required.
                ASSERT_LE(std::fabs(got.at(ch, f) - expected.at(ch, f)), 3.0f * FLT_EPSILON * std::fabs(expected.at(ch, f)))
                    << ch << ", " << f;
                peak = std::max(peak, std::fabs(got.at(ch, f)));
            }
        // The reported peak must include the segment's gain, because it is compared exactly with
        // the audio as read back.
        EXPECT_EQ(stats["peak"].get<double>(), peak);
    }
}

TEST(PlanConvolution, AWetGainBeyondTheSampleRangeIsClampedAsTheKernelDoes) {
    // 800 dB would overflow a 32-bit gain: the output is mixed in full instead.
    const auto doc = test::make_document(test::sine_block(2, 200, 5.0, 0.5), 1000);
    const Block dry = doc->read(0, 200);
    const Block response = response_block(2);
    // 800 dB is a factor of 10^40, while the largest 32-bit float is about 3.4 · 10^38. The factor
    // therefore cannot be carried as a segment gain.
    const auto edit = plan_convolution(*doc, response, {{"mix", 100}, {"wet_gain_db", 800.0}});
    const Block expected = convolve_ir(dry, response, 1.0, std::pow(10.0, 40.0), true, true);
    const Block got = edit->after()->read(0, expected.frames());
    // Since the mixing is done in full, the result must equal the kernel's exactly, with no
    // rounding allowance.
    for (int64_t ch = 0; ch < 2; ++ch)
        for (int64_t f = 0; f < got.frames(); ++f) ASSERT_EQ(got.at(ch, f), expected.at(ch, f)) << ch << ", " << f;
}

}  // namespace
}  // namespace pellisar
