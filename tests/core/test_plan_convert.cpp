/*
 * Pins down what plan_convert promises when it turns a document and an optional target rate and
 * depth into an edit. Each test builds a document, plans against it and inspects the returned edit
 * through after(), its label and its dither marker. Planning leaves the document as it was; the
 * tests that need the change applied push the edit onto doc->edits(), and one undoes it again.
 * Format-only cases run on a store that throws when read, while rate changes and depth reductions
 * run on real sample blocks and are compared with values worked out independently.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <vector>

#include "common/cancel_token.h"
#include "helpers_dsp/polyphase.h"
#include "nodes/plans/plan_convert.h"
#include "sample_store/store.h"
#include "test_plan_signal_support.h"

namespace pellisar {
namespace {

using test::format_document;
using test::marker_frames;
using test::noise_block;
using test::same_bits;

// A store that fails every read: a format-only conversion must not touch the audio.
class UnreadableStore final : public Store {
public:
    UnreadableStore(int channels, int64_t frames) : Store(channels, frames) {}
    std::string_view kind() const override { return "memory"; }
    int64_t read_into(int64_t, BlockView) const override { throw std::logic_error("the audio was read"); }
};

// Builds a stereo document of 5000 frames whose format can be set freely, since no sample is ever
// produced. The trailing 3 and true of the format are there to be found again: the format-only
// test expects them unchanged after the conversion.
WaveDocumentPtr unreadable_document(int64_t rate, int bits, bool is_float) {
    DocumentOptions options;
    options.fmt = WavFormat{rate, 2, bits, is_float, 3, true};
    return std::make_shared<WaveDocument>(segment_list_from_store(std::make_shared<UnreadableStore>(2, 5000)), rate,
                                          std::move(options));
}

// Scales each sample to code units and asks for a whole number, with no tolerance. It does not
// check that the code lies in range, and an empty block passes, so a caller has to know that it
// read some frames.
bool on_lattice(const Block& b, int bits) {
    const double scale = pcm_scale(bits);
    for (size_t i = 0; i < b.size(); ++i) {
        const double code = static_cast<double>(b.data()[i]) * scale;
        if (code != std::nearbyint(code)) return false;
    }
    return true;
}

// The first two fields describe the source document and target_bits the request, where nullopt
// asks for no particular depth. The remaining fields are the expected format and label.
struct FormatOnlyCase {
    int bits;
    bool is_float;
    std::optional<int> target_bits;
    int new_bits;
    bool new_float;
    const char* label;
};

class ConvertFormatOnly : public ::testing::TestWithParam<FormatOnlyCase> {};

TEST_P(ConvertFormatOnly, KeepsTheVeryListReadsNothingAndMarksNothing) {
    const FormatOnlyCase& c = GetParam();
    const auto doc = unreadable_document(48000, c.bits, c.is_float);
    // Held as a pointer so that the comparisons below ask for the same segment list, not for one
    // with equal content.
    const SegmentListPtr before = doc->content();
    const auto edit = plan_convert(*doc, std::nullopt, c.target_bits);
    ASSERT_TRUE(edit);
    EXPECT_EQ(edit->after().content, before);
    EXPECT_EQ(edit->after().fmt, (WavFormat{48000, 2, c.new_bits, c.new_float, 3, true}));
    EXPECT_EQ(edit->label(), c.label);
    EXPECT_FALSE(edit->dither_version_marker());
    // Applying the edit must not read either: the store would throw here just as it would during
    // planning.
    doc->edits().push(edit, *doc);
    EXPECT_EQ(doc->content(), before);
    EXPECT_EQ(doc->fmt().bit_depth, c.new_bits);
    EXPECT_FALSE(doc->dither_applied_at_version());
}

// A 32-bit result is float even from an integer source, so the 32-bit integer document has
// something to change although no depth is asked for. None of these cases loses resolution that
// dither would have to cover, hence no marker.
INSTANTIATE_TEST_SUITE_P(Depths, ConvertFormatOnly,
                         ::testing::Values(FormatOnlyCase{16, false, 24, 24, false, "Convert: 24-bit"},
                                           FormatOnlyCase{32, false, std::nullopt, 32, true, "Convert: 32-bit float"},
                                           FormatOnlyCase{16, false, 32, 32, true, "Convert: 32-bit float"},
                                           FormatOnlyCase{8, false, 16, 16, false, "Convert: 16-bit"}));

// An absent edit, not an empty one, tells the caller that nothing would change. Naming the present
// rate and depth outright counts the same as leaving them out.
TEST(PlanConvert, NothingToChangeIsAbsent) {
    EXPECT_FALSE(plan_convert(*unreadable_document(48000, 16, false), std::nullopt, std::nullopt));
    EXPECT_FALSE(plan_convert(*unreadable_document(48000, 24, false), 48000, 24));
    EXPECT_FALSE(plan_convert(*unreadable_document(48000, 32, true), std::nullopt, 32));
    // A 64-bit float document counts as 32 bits.
    EXPECT_FALSE(plan_convert(*unreadable_document(48000, 64, true), std::nullopt, std::nullopt));
}

// 64 is refused as a target although a 64-bit float document is accepted as a source.
TEST(PlanConvert, RefusesARateBelowOneAndAnUnknownDepth) {
    const auto doc = unreadable_document(48000, 16, false);
    EXPECT_THROW(plan_convert(*doc, 0, std::nullopt), std::invalid_argument);
    EXPECT_THROW(plan_convert(*doc, std::nullopt, 12), std::invalid_argument);
    EXPECT_THROW(plan_convert(*doc, std::nullopt, 64), std::invalid_argument);
}

TEST(PlanConvert, ReducingTheDepthQuantisesOntoTheNewLatticeAndMarksTheVersionDithered) {
    const Block x = noise_block(2, 3000, 5, 0.9f);
    const auto doc = format_document(Block(x), 48000, 24, false);
    // Chunks of 700 do not divide 3000 frames: four full ones make 2800 and a last one of 200
    // remains, so the short final chunk is quantised too.
    const auto edit = plan_convert(*doc, std::nullopt, 16, true, 700);
    ASSERT_TRUE(edit);
    EXPECT_EQ(edit->label(), "Convert: 16-bit");
    EXPECT_TRUE(edit->dither_version_marker());
    const Block out = edit->after().content->read(0, 3000);
    EXPECT_TRUE(on_lattice(out, 16));
    // Two 16-bit steps leave room for both the rounding and the dither added before it.
    for (size_t i = 0; i < out.size(); ++i) ASSERT_NEAR(out.data()[i], x.data()[i], 2.0 / 32768.0);
    doc->edits().push(edit, *doc);
    // The mark is set by the push, not by planning, and names the version that the push produced.
    // Undo has to take it away again, as the audio is then the unquantised original.
    EXPECT_EQ(doc->dither_applied_at_version(), doc->version());
    EXPECT_EQ(doc->fmt().bit_depth, 16);
    doc->edits().undo(*doc);
    EXPECT_FALSE(doc->dither_applied_at_version());
}

TEST(PlanConvert, WithoutDitherTheDepthReductionRoundsHalfToEven) {
    Block x(1, 4);
    // One 8-bit step. Half a step and one and a half are exact in a 32-bit float, so the first two
    // samples are true ties and not values slightly to one side.
    const float lsb = 1.0f / 128.0f;
    x.at(0, 0) = 0.5f * lsb;   // a half: to 0
    x.at(0, 1) = 1.5f * lsb;   // a half: to 2
    x.at(0, 2) = 0.7f * lsb;
    x.at(0, 3) = 2.0f;         // clipped to the highest code
    const auto doc = format_document(std::move(x), 8000, 16, false);
    // The false turns dither off, which makes each output code predictable: 0.7 of a step goes up
    // to 1, and 2.0 would be code 256 but stops at 127.
    const Block out = plan_convert(*doc, std::nullopt, 8, false)->after().content->read(0, 4);
    EXPECT_EQ(out.at(0, 0), 0.0f);
    EXPECT_EQ(out.at(0, 1), 2.0f * lsb);
    EXPECT_EQ(out.at(0, 2), lsb);
    EXPECT_EQ(out.at(0, 3), 127.0f * lsb);
}

TEST(PlanConvert, ARateChangeStreamsTheWholeResampleWhateverTheChunk) {
    const Block x = noise_block(2, 20000, 9);
    const auto doc = format_document(Block(x), 48000, 32, true);
    // 44100/48000 reduces to 147/160. The whole-block result serves as reference, cut to the
    // expected length below because the resampler may return more frames than the edit keeps.
    const Block whole = PolyphaseResampler(147, 160).resample(x);
    // 2,940,000 / 160 = 18375 frames exactly.
    const int64_t expected = 20000 * 147 / 160;
    for (int64_t chunk : {int64_t{100}, int64_t{1000}, EDIT_CHUNK_FRAMES}) {
        const auto edit = plan_convert(*doc, 44100, std::nullopt, true, chunk);
        ASSERT_EQ(edit->after().content->frames(), expected) << chunk;
        // The comparison is bit for bit, so filter state must carry over each chunk boundary
        // without a seam.
        EXPECT_TRUE(same_bits(edit->after().content->read(0, expected), Block::copy_of(whole.view().sub(0, expected))))
            << chunk;
        EXPECT_EQ(edit->label(), "Convert: 48000 → 44100 Hz");
        // The output stays 32-bit float, so nothing is quantised and there is no dither to mark,
        // even with dither passed as true.
        EXPECT_FALSE(edit->dither_version_marker());
    }
}

// The label names the rate alone: going from 64-bit to 32-bit float is not announced as a depth
// change.
TEST(PlanConvert, APcm64FloatDocumentComesOutAs32BitFloatAtTheNewRate) {
    const auto doc = format_document(noise_block(1, 500, 2), 48000, 64, true);
    const auto edit = plan_convert(*doc, 44100, std::nullopt);
    EXPECT_EQ(edit->after().fmt, (WavFormat{44100, 1, 32, true, 0, false}));
    EXPECT_EQ(edit->after().rate, 44100);
    EXPECT_EQ(edit->label(), "Convert: 48000 → 44100 Hz");
}

TEST(PlanConvert, RateAndDepthTogetherNameBothAndQuantiseTheResampledAudio) {
    const auto doc = format_document(noise_block(2, 4000, 4), 48000, 32, true);
    const auto edit = plan_convert(*doc, 44100, 24, true, 1000);
    EXPECT_EQ(edit->label(), "Convert: 48000 → 44100 Hz, 24-bit");
    EXPECT_TRUE(edit->dither_version_marker());
    // 588,000 / 160 = 3675 frames. The lattice check below covers them all, so quantising has to
    // come after resampling, whose filter would otherwise leave values between the codes.
    EXPECT_EQ(edit->after().content->frames(), 4000 * 147 / 160);
    EXPECT_TRUE(on_lattice(edit->after().content->read(0, edit->after().content->frames()), 24));
}

TEST(PlanConvert, PositionsFollowTheRatioToTheNearestFrame) {
    // 44,100 → 48,000 Hz is 160/147.
    const auto doc = format_document(noise_block(1, 44100, 6), 44100, 16, false, {{3, 4}, {147, 294}, {0, 44100}},
                                     {{44100, "end"}, {1000, "a"}});
    doc->set_selection(147, 44100);
    doc->set_cursor(294);
    doc->set_view(44080, 44100);
    const auto edit = plan_convert(*doc, 48000, std::nullopt, true, 5000);
    const ConvertSide& after = edit->after();
    // Positions are multiplied by 160/147 and rounded: loop 3 to 4 gives 3.27 and 4.35, thus 3 to
    // 4, too short to keep. Marker 1000 gives 1088.4, and view start 44080 gives 47978.2.
    EXPECT_EQ(after.content->frames(), 48000);
    EXPECT_EQ(after.loops, (std::vector<LoopRange>{{160, 320}, {0, 48000}}));  // (3, 4) became one frame
    EXPECT_EQ(marker_frames(after.markers), (std::vector<int64_t>{1088, 48000}));
    // The names travel with their positions: "end" was given first but comes second by frame.
    EXPECT_EQ(after.markers[1].name, "end");
    EXPECT_EQ(after.sel, (FrameRange{160, 48000}));
    EXPECT_EQ(after.cursor, 320);
    EXPECT_EQ(after.view, (FrameRange{47978, 48000}));
    EXPECT_EQ(after.fmt.bit_depth, 16);
    // A rate change by itself leaves no dither mark, even on a 16-bit document.
    EXPECT_FALSE(edit->dither_version_marker());
}

TEST(PlanConvert, ATenFrameDocumentStaysTenFramesAndShortLoopsAreDropped) {
    const auto doc = format_document(noise_block(1, 10, 1), 44100, 16, false, {{3, 4}, {0, 10}});
    const auto edit = plan_convert(*doc, 48000, std::nullopt);
    // 10 · 160/147 is 10.88. The length is cut down to 10 while positions round to the nearest
    // frame, so a position at the end has to be clamped to the new length.
    EXPECT_EQ(edit->after().content->frames(), 10);
    EXPECT_EQ(edit->after().loops, (std::vector<LoopRange>{{0, 10}}));  // 10 maps to 11, clamped
}

TEST(PlanConvert, AViewThatMapsToNothingKeepsOneFrame) {
    const auto doc = format_document(noise_block(1, 480, 1), 48000, 32, true);
    doc->set_view(0, 16);
    const auto edit = plan_convert(*doc, 1000, std::nullopt);
    // At a ratio of 1/48, 480 frames become 10. The view's end, 16, maps to 0.33 and rounds to 0,
    // which would leave an empty view.
    EXPECT_EQ(edit->after().content->frames(), 10);
    EXPECT_EQ(edit->after().view, (FrameRange{0, 1}));
}

TEST(PlanConvert, CancellationRaisesConvertAndProgressReachesOne) {
    const auto doc = format_document(noise_block(1, 5000, 8), 48000, 24, false);
    CancelToken token;
    std::vector<double> seen;
    // Cancels from inside the first progress report, so the planner has to notice it while under
    // way, before it reports a second time.
    const auto cancel_after_first = [&](double f) {
        seen.push_back(f);
        token.cancel();
    };
    try {
        plan_convert(*doc, 44100, 16, true, 1000, &token, cancel_after_first);
        FAIL() << "no Cancelled";
    } catch (const Cancelled& e) {
        EXPECT_STREQ(e.what(), "Convert");
    }
    EXPECT_EQ(seen.size(), 1u);
    // A cancelled plan leaves the document at its old rate.
    EXPECT_EQ(doc->sample_rate(), 48000);

    seen.clear();
    plan_convert(*doc, 44100, 16, true, 1000, nullptr, [&](double f) { seen.push_back(f); });
    ASSERT_FALSE(seen.empty());
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    // Compared exactly: the last report must be 1.0 itself, not a sum of steps that comes close.
    EXPECT_EQ(seen.back(), 1.0);
}

}  // namespace
}  // namespace pellisar
