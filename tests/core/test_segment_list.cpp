// Segments and segment lists: locating frames, clamped reads through gain, bias and
// reversal, slicing and the lazy list edits.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string_view>

#include "sample_store/segment_list.h"
#include "test_segment_support.h"

namespace {

using namespace pellisar;
using namespace segment_test;

TEST(SegmentList, DropsEmptySegmentsAndLocatesByBinarySearch) {
    const auto store = ramp_store(1, 10);
    // The middle segment has length 0 and vanishes, leaving list frames 0 to 4 in segment 0 and 5
    // to 7 in segment 1.
    const SegmentList list({Segment{store, 0, 5}, Segment{store, 5, 0}, Segment{store, 5, 3}}, 1);
    EXPECT_EQ(list.segment_count(), 2u);
    EXPECT_EQ(list.frames(), 8);
    struct Case {
        int64_t frame;
        size_t index;
        int64_t skip;
    };
    // A boundary frame belongs to the segment that starts there, so 5 gives segment 1 with skip 0.
    // Frames at or past the end give the last segment with skip equal to its length, 3, and
    // negative frames give the very start.
    for (const Case& c : {Case{0, 0, 0}, Case{4, 0, 4}, Case{5, 1, 0}, Case{7, 1, 2}, Case{8, 1, 3}, Case{99, 1, 3},
                          Case{-4, 0, 0}}) {
        const SegmentPosition p = list.locate(c.frame);
        EXPECT_EQ(p.index, c.index) << "frame " << c.frame;
        EXPECT_EQ(p.skip, c.skip) << "frame " << c.frame;
    }
    const SegmentPosition empty = SegmentList(2).locate(3);
    EXPECT_EQ(empty.index, 0u);
    EXPECT_EQ(empty.skip, 0);
}

TEST(SegmentList, RefusesSegmentsOutsideTheirStore) {
    const auto store = ramp_store(1, 10);
    // Offset 8 plus length 3 ends at 11, one frame beyond the store's 10.
    EXPECT_THROW(SegmentList({Segment{store, 8, 3}}, 1), std::invalid_argument);
    EXPECT_THROW(SegmentList({Segment{store, -1, 3}}, 1), std::invalid_argument);
    EXPECT_THROW(SegmentList({Segment{nullptr, 0, 3}}, 1), std::invalid_argument);
}

TEST(SegmentList, ReadsClampTheRangeToTheList) {
    const auto store = ramp_store(2, 8);
    const SegmentList list({Segment{store, 0, 3}, Segment{store, 3, 5}}, 2);
    // The two segments are adjacent in the store, so list frames equal store frames here. The
    // range 6 to 12 is cut to 6 to 8, and an inverted range such as 7 to 3 reads as empty.
    EXPECT_EQ(row(list.read(6, 12), 0), (std::vector<float>{6, 7}));
    EXPECT_EQ(row(list.read(-3, 2), 1), (std::vector<float>{1000, 1001}));
    const Block none = list.read(5, 5);
    EXPECT_EQ(none.channels(), 2);
    EXPECT_EQ(none.frames(), 0);
    EXPECT_EQ(list.read(7, 3).frames(), 0);
}

TEST(SegmentList, ReversedSegmentReadsBackwardsAndSlicesToTheMirroredStoreRange) {
    const auto store = ramp_store(1, 20);
    const Segment seg{store, 10, 4, 1.0, true};
    EXPECT_EQ(row(seg.read(0, 4), 0), (std::vector<float>{13, 12, 11, 10}));
    const SegmentList list({seg}, 1);
    const std::vector<Segment> cut = list.slice(1, 3);
    ASSERT_EQ(cut.size(), 1u);
    EXPECT_TRUE(cut[0].reversed);
    // Frames 1 and 2 of the reversed segment are store frames 12 and 11. The slice therefore
    // starts at the lower of them, found from the far end as 10 + 4 - 3 = 11, and keeps the
    // reversed flag.
    EXPECT_EQ(cut[0].offset, 11);
    EXPECT_EQ(cut[0].length, 2);
    EXPECT_EQ(row(cut[0].read(0, 2), 0), (std::vector<float>{12, 11}));
}

TEST(SegmentList, SegmentReadAppliesGainThenBiasPerChannel) {
    const auto store = store_of({{1, 2}, {3, 4}});
    // The order matters: channel 0 gives 1 * 2 + 0.5 = 2.5, whereas adding the bias first would
    // give 3. The bias is not multiplied by the gain.
    const Segment seg{store, 0, 2, GainT{2.0, -1.0}, false, 0.5};
    const Block b = seg.read(-5, 10);
    EXPECT_EQ(row(b, 0), (std::vector<float>{2.5, 4.5}));
    EXPECT_EQ(row(b, 1), (std::vector<float>{-2.5, -3.5}));
    EXPECT_EQ(seg.read(2, 1).frames(), 0);
    EXPECT_EQ(seg.read(2, 1).channels(), 2);
}

TEST(SegmentList, ReversingARangeTwiceGivesBackTheSameAudio) {
    const auto a = ramp_store(2, 50);
    const auto b = ramp_store(2, 30);
    const auto list = list_of({Segment{a, 5, 20, 0.5}, Segment{b, 0, 30, 1.0, true, 0.25}, Segment{a, 40, 10}}, 2);
    const auto once = list->with_reverse(0, list->frames());
    const Block there = once->read(0, once->frames());
    // After reversing all 60 frames, frame 0 must be the old frame 59.
    EXPECT_EQ(there.at(0, 0), list->read(59, 60).at(0, 0));
    expect_same_audio(once->with_reverse(0, list->frames())->read(0, 60), list->read(0, 60));

    // A partial range that cuts segments in the middle.
    const auto part = list->with_reverse(12, 41)->with_reverse(12, 41);
    // The range 12 to 41 starts inside the first segment (frames 0 to 19) and ends inside the
    // second (20 to 49), so both get split. The audio has to match afterwards, but the segment
    // count is not compared.
    expect_same_audio(part->read(0, 60), list->read(0, 60));
}

TEST(SegmentList, WithGainScalesTheExistingBiasAndConfinesPerChannelFactors) {
    const auto store = store_of({{0.4f, 0.4f, 0.4f, 0.4f}, {0.4f, 0.4f, 0.4f, 0.4f}});
    const auto biased = list_of({Segment{store, 0, 4, 1.0, false, 0.2}}, 2);
    const auto halved = biased->with_gain(0, 4, 0.5);
    const auto seg = (*halved->segments())[0];
    EXPECT_EQ(seg.gain, GainT(0.5));
    // The new gain acts on the signal with its bias already added: 0.5 * (x + 0.2) = 0.5x + 0.1.
    // Leaving the bias at 0.2 would shift the result.
    EXPECT_DOUBLE_EQ(seg.bias.number(), 0.1);

    const auto plain = list_of({Segment{store, 0, 4}}, 2);
    const Block silenced = plain->with_gain(1, 3, GainT{1.0, 0.0})->read(0, 4);
    EXPECT_EQ(row(silenced, 0), (std::vector<float>{0.4f, 0.4f, 0.4f, 0.4f}));
    EXPECT_EQ(row(silenced, 1), (std::vector<float>{0.4f, 0.0f, 0.0f, 0.4f}));
    // Changing frames 1 and 2 cuts the single segment into three: before, inside and after the
    // range.
    EXPECT_EQ(plain->with_gain(1, 3, 0.0)->segment_count(), 3u);
}

TEST(SegmentList, WithBiasAddsToTheRangeOnly) {
    const auto store = store_of({{0, 0, 0}});
    const auto list = list_of({Segment{store, 0, 3, 2.0, false, 0.1}}, 1);
    // The added bias is not scaled by the segment's gain of 2: the middle frame becomes 0 * 2 +
    // 0.1 - 0.5 = -0.4, not -0.9.
    const Block b = list->with_bias(1, 2, -0.5)->read(0, 3);
    EXPECT_FLOAT_EQ(b.at(0, 0), 0.1f);
    EXPECT_FLOAT_EQ(b.at(0, 1), -0.4f);
    EXPECT_FLOAT_EQ(b.at(0, 2), 0.1f);
}

TEST(SegmentList, SpliceReplacesARangeWithoutTouchingTheRest) {
    const auto a = ramp_store(1, 10);
    const auto b = store_of({{-1, -2}});
    const auto list = list_of({Segment{a, 0, 10}}, 1);
    const auto spliced = list->splice(3, 6, {Segment{b, 0, 2}});
    // Three frames go out and two come in: 10 - 3 + 2 = 9.
    EXPECT_EQ(spliced->frames(), 9);
    EXPECT_EQ(row(spliced->read(0, 9), 0), (std::vector<float>{0, 1, 2, -1, -2, 6, 7, 8, 9}));
    EXPECT_EQ(spliced->channels(), 1);
    // Insertion at the end and a range beyond it are clamped.
    EXPECT_EQ(list->splice(10, 40, {Segment{b, 0, 2}})->frames(), 12);
    // Edits return a new list, so the source list still has its 10 frames after both splices.
    EXPECT_EQ(list->frames(), 10);
}

TEST(SegmentList, StoresOfAnotherChannelCountAreConvertedOnRead) {
    const auto mono = store_of({{0.25f, 0.5f}});
    const auto stereo = store_of({{1, 1}, {0, 0}});
    const auto as_stereo = list_of({Segment{mono, 0, 2}}, 2);
    EXPECT_EQ(row(as_stereo->read(0, 2), 1), (std::vector<float>{0.25f, 0.5f}));
    // Mono is copied to both channels above, while stereo folds down to the mean: (1 + 0) / 2 =
    // 0.5.
    const auto as_mono = list_of({Segment{stereo, 0, 2}}, 1);
    EXPECT_EQ(row(as_mono->read(0, 2), 0), (std::vector<float>{0.5f, 0.5f}));
}

TEST(SegmentList, ReadIntoOneBufferEqualsTheAllocatingRead) {
    const auto a = ramp_store(2, 100);
    const auto list = list_of({Segment{a, 10, 30, -1.0, true}, Segment{a, 50, 40, 0.5, false, 0.125}}, 2);
    // The list has 70 frames, so the last read covers only 6, and the read from 16 to 32 crosses
    // the segment boundary at 30.
    for (int64_t start = 0; start < list->frames(); start += 16) {
        const int64_t n = std::min<int64_t>(16, list->frames() - start);
        Block view_target(2, n);
        EXPECT_EQ(list->read_into(start, view_target.view()), n);
        expect_same_audio(view_target, list->read(start, start + n));
    }
    // The target must have the list's channel count; a one-channel view of a two-channel list is
    // refused.
    EXPECT_THROW(list->read_into(0, Block(1, 4).view()), std::invalid_argument);
}

// A store that gives only its first `held` frames, like a file cut short while open.
class ShortStore final : public Store {
public:
    ShortStore(int channels, int64_t frames, int64_t held) : Store(channels, frames), _held(held) {}
    std::string_view kind() const override { return "scratch"; }
    int64_t read_into(int64_t offset, BlockView out) const override {
        // The clamp covers a request that starts beyond the held frames: with 60 held, offset 0
        // yields 60 of 100, and offset 80 yields -20, raised to 0.
        const int64_t n = std::clamp<int64_t>(_held - offset, 0, out.frames);
        for (int64_t c = 0; c < out.channels; ++c)
            for (int64_t f = 0; f < n; ++f) out.at(c, f) = 1.0f;
        // The short count is the only sign of missing frames, since the rest of the output is left
        // unwritten here.
        return n;
    }

private:
    int64_t _held;
};

// A plain read keeps the shape and silences what a store could not give; the read of
// a pass that must not do that refuses, naming the store, only where frames are missing.
TEST(SegmentList, ReadWholeIntoRefusesFramesAStoreNoLongerHolds) {
    const auto full = ramp_store(1, 100);
    // The store declares 100 frames but delivers 60, so building a list over it succeeds and the
    // shortage appears only on reading.
    const auto cut = std::make_shared<const ShortStore>(1, 100, 60);
    for (const int channels : {1, 2}) {  // 2: the converted read of a mono store
        SCOPED_TRACE(channels);
        const auto list = list_of({Segment{full, 0, 100}, Segment{cut, 0, 100}}, channels);
        Block block(channels, 100);
        // The plain read reports the full 100 frames although 40 are silence, so its return value
        // does not reveal the shortage.
        EXPECT_EQ(list->read_into(100, block.view()), 100);
        EXPECT_EQ(block.at(channels - 1, 59), 1.0f);
        EXPECT_EQ(block.at(channels - 1, 60), 0.0f);
        EXPECT_NO_THROW(list->read_whole_into(50, block.view().sub(0, 100)));  // frames 50 … 149: all held
        // A try block is used instead of EXPECT_THROW because the message is checked too: it
        // carries the store's kind and the count 100 - 60 = 40.
        try {
            list->read_whole_into(100, block.view());
            ADD_FAILURE() << "read silence in place of missing frames";
        } catch (const ShortSourceError& e) {
            EXPECT_STREQ(e.what(), "a scratch store changed on disk: 40 of 100 frames read from it are missing");
        }
    }
    // Reversed, the missing frames come first in document order.
    const auto reversed = list_of({Segment{cut, 0, 100, 1.0, true}}, 1);
    Block tail(1, 30);
    EXPECT_NO_THROW(reversed->read_whole_into(70, tail.view()));  // store frames 0 … 29
    // Document frames 0 to 29 map to store frames 99 down to 70, all beyond the 60 held.
    EXPECT_THROW(reversed->read_whole_into(0, tail.view()), ShortSourceError);
    // The block-returning forms: the plain one takes what is there (drawing, playback),
    // the whole one refuses (every pass that computes new audio).
    const auto list = list_of({Segment{full, 0, 100}, Segment{cut, 0, 100}}, 1);
    EXPECT_EQ(list->read(90, 200).frames(), 110);
    // Frames 90 to 149 need only the first 50 frames of the cut store, so the strict read
    // succeeds; going on to 200 needs frames 60 to 99 of it and throws.
    EXPECT_EQ(list->read_whole(90, 150).frames(), 60);
    EXPECT_THROW((void)list->read_whole(90, 200), ShortSourceError);
}

TEST(SegmentList, IterPiecesWalksOnlyTheCoveredSegments) {
    const auto a = ramp_store(1, 100);
    const auto list = list_of({Segment{a, 0, 10}, Segment{a, 20, 10}, Segment{a, 40, 10}}, 1);
    const std::vector<Piece> pieces = list->iter_pieces(5, 25);
    // The fatal check guards the indexing below. The pieces are [5, 10), [10, 20) and [20, 25),
    // and only the first begins inside its segment, hence its skip of 5.
    ASSERT_EQ(pieces.size(), 3u);
    EXPECT_EQ(pieces[0].start, 5);
    EXPECT_EQ(pieces[0].skip, 5);
    EXPECT_EQ(pieces[1].start, 10);
    EXPECT_EQ(pieces[1].end, 20);
    EXPECT_EQ(pieces[2].end, 25);
    EXPECT_EQ(pieces[2].skip, 0);
    EXPECT_TRUE(list->iter_pieces(25, 25).empty());
    EXPECT_TRUE(list->iter_pieces(40, 90).empty());
}

}  // namespace
