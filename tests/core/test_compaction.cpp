// Scratch and memory accounting over segment lists, and compaction that rewrites
// only what it can really free.

#include <gtest/gtest.h>

#include <memory>

#include "sample_store/scratch_store.h"
#include "sample_store/scratch_usage.h"
#include "test_segment_support.h"

namespace {

using namespace pellisar;
using namespace segment_test;
using Ranges = std::vector<std::pair<int64_t, int64_t>>;

std::shared_ptr<ScratchStore> scratch_ramp(int channels, int64_t frames) {
    auto scratch = std::make_shared<ScratchStore>(channels);
    Block b(channels, frames);
    for (int64_t c = 0; c < channels; ++c)
        for (int64_t f = 0; f < frames; ++f) b.at(c, f) = ramp_value(c, f);
    scratch->append(b.view());
    scratch->refresh_pyramid();
    return scratch;
}

TEST(Compaction, MergeRangesJoinsOverlappingAndTouchingRanges) {
    EXPECT_EQ(merge_ranges({{50, 10}, {0, 10}, {10, 5}, {55, 20}, {100, 1}}),
              (Ranges{{0, 15}, {50, 25}, {100, 1}}));
    EXPECT_EQ(merge_ranges({{0, 100}, {10, 5}}), (Ranges{{0, 100}}));
    EXPECT_TRUE(merge_ranges({}).empty());
}

TEST(Compaction, UsageCountsEachStoreAndEachLiveRangeOnce) {
    const auto scratch = scratch_ramp(2, 300);
    const auto a = list_of({Segment{scratch, 0, 100}}, 2);
    const auto b = list_of({Segment{scratch, 50, 100}}, 2);
    EXPECT_EQ(scratch_usage({a, b}), (ScratchUsage{2400, 1200}));
    EXPECT_EQ(scratch_usage({a, b, a}), (ScratchUsage{2400, 1200}));
    // A file-backed or computed store is not the model's own audio.
    const auto other = std::make_shared<ComputedStore>("file", 2, 1000);
    EXPECT_EQ(scratch_usage({list_of({Segment{other, 0, 1000}}, 2)}), (ScratchUsage{}));
}

TEST(Compaction, MemoryStoresCountTowardTheUsage) {
    const auto memory = ramp_store(1, 1000);
    const auto list = list_of({Segment{memory, 0, 250}}, 1);
    EXPECT_EQ(scratch_usage({list}), (ScratchUsage{4000, 1000}));
}

TEST(Compaction, EverythingLiveChangesNothing) {
    const auto scratch = scratch_ramp(1, 100);
    const auto list = list_of({Segment{scratch, 0, 60}, Segment{scratch, 40, 60}}, 1);
    const auto before = list->segments();
    EXPECT_EQ(compact_scratch({list}), 0);
    EXPECT_EQ(list->segments(), before);
}

TEST(Compaction, DeadRangesAreReclaimedAndEveryListReadsTheSameAudio) {
    auto scratch = scratch_ramp(2, 1000);
    const auto a = list_of({Segment{scratch, 100, 100, 0.5}, Segment{scratch, 700, 50, 1.0, true}}, 2);
    const auto b = list_of({Segment{scratch, 150, 100, 1.0, false, 0.25}}, 2);
    const Block audio_a = a->read(0, a->frames()), audio_b = b->read(0, b->frames());
    const std::weak_ptr<const Store> old = scratch;
    const int64_t live = (150 + 50) * 2 * 4;

    // The test's own reference stands for a document's, which it lets go afterwards.
    EXPECT_EQ(compact_scratch({a, b}, {scratch.get()}), 1000 * 2 * 4 - live);
    scratch.reset();
    EXPECT_TRUE(old.expired());
    expect_same_audio(a->read(0, a->frames()), audio_a);
    expect_same_audio(b->read(0, b->frames()), audio_b);
    EXPECT_EQ(scratch_usage({a, b}), (ScratchUsage{live, live}));
    const Segment moved = (*a->segments())[1];
    EXPECT_EQ(moved.store->kind(), "scratch");
    EXPECT_TRUE(moved.reversed);
    EXPECT_EQ(moved.length, 50);
    EXPECT_EQ(*a->index(), (std::vector<int64_t>{100, 150}));
}

TEST(Compaction, AStoreHeldElsewhereIsNeitherRewrittenNorCounted) {
    const auto scratch = scratch_ramp(1, 1000);
    const auto list = list_of({Segment{scratch, 0, 100}}, 1);
    // A clipboard entry over frames the list no longer uses.
    std::vector<Segment> clipboard{Segment{scratch, 500, 10}};
    const auto before = list->segments();
    EXPECT_EQ(compact_scratch({list}, {scratch.get()}), 0);
    EXPECT_EQ(list->segments(), before);

    clipboard.clear();
    EXPECT_EQ(compact_scratch({list}, {scratch.get()}), 900 * 4);
    EXPECT_NE((*list->segments())[0].store, scratch);
}

TEST(Compaction, APartlyDeadMemoryStoreIsRewrittenSmaller) {
    auto memory = ramp_store(1, 1000);
    const auto list = list_of({Segment{memory, 10, 20}, Segment{memory, 900, 5}}, 1);
    const Block audio = list->read(0, list->frames());
    memory.reset();
    EXPECT_EQ(compact_scratch({list}), (1000 - 25) * 4);
    expect_same_audio(list->read(0, list->frames()), audio);
    EXPECT_EQ((*list->segments())[0].store->kind(), "memory");
    EXPECT_EQ(scratch_usage({list}), (ScratchUsage{100, 100}));
}

}  // namespace
