// Scratch and memory accounting over segment lists; dead scratch freed in place where
// the file system has holes, and compaction that rewrites only what it can really free
// where it has none (and for memory blocks).

#include <gtest/gtest.h>

#include <memory>

#include "sample_store/scratch_store.h"
#include "sample_store/scratch_usage.h"
#include "scratch_on_disk.h"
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
    const ScratchWithoutHoles copies;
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
    const ScratchWithoutHoles copies;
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

// A store of a file system with holes is no copy's: it frees its dead frames itself.
TEST(Compaction, AScratchFileWithHolesIsNeverCopied) {
    const ScratchFolder folder;
    if (!ScratchFolder::punches_holes()) GTEST_SKIP() << "the file system of " << folder.path() << " has no holes";
    const auto scratch = scratch_ramp(1, 100000);
    const auto list = list_of({Segment{scratch, 0, 100}}, 1);
    const auto before = list->segments();
    EXPECT_EQ(compact_scratch({list}, {scratch.get()}), 0);
    EXPECT_EQ(list->segments(), before);
}

// What views a store, in blocks of the file system: a stereo scratch file of eight
// blocks, the ranges the lists view, those a holder views, and whether something the
// walk is not told of holds a segment over the store too.
struct InPlaceCase {
    const char* name;
    std::vector<std::pair<double, double>> live;  // (start, end) in blocks; fractions fall inside one
    std::vector<std::pair<double, double>> held_by_holder;
    bool held_elsewhere;
    int64_t freed_blocks;
};

// Freeing dead scratch in place: only whole blocks that no list and no holder views
// become holes, a store held from outside is left as it is, every segment keeps its
// store and offset, every list and holder reads the same audio, and the bytes on disk
// drop by what was freed. A second pass frees nothing more.
TEST(Compaction, DeadScratchIsFreedInPlaceInWholeBlocksOnly) {
    const ScratchFolder folder;
    if (!ScratchFolder::punches_holes()) GTEST_SKIP() << "the file system of " << folder.path() << " has no holes";
    const int64_t block = ScratchFolder::block_bytes();
    const int64_t per_block = block / 8;  // stereo float frames
    const auto frames_at = [&](double blocks) { return static_cast<int64_t>(blocks * static_cast<double>(per_block)); };
    const std::vector<InPlaceCase> cases = {
        {"live at the start, the rest dead", {{0, 2}}, {}, false, 6},
        {"dead between two live ranges", {{0, 1}, {5, 8}}, {}, false, 4},
        {"a dead range whose edges fall inside blocks", {{0, 1.25}, {4.75, 8}}, {}, false, 2},
        {"a dead range shorter than a block", {{0, 4}, {4.5, 8}}, {}, false, 0},
        {"a holder viewing dead frames of the lists", {{0, 1}}, {{4, 5}}, false, 6},
        {"a holder's frame inside a block", {{0, 1}}, {{4.5, 4.5 + 1.0 / static_cast<double>(per_block)}}, false, 6},
        {"a segment held by a reader the walk is not told of", {{0, 1}}, {}, true, 0},
        {"every frame live", {{0, 8}}, {}, false, 0},
    };
    for (const InPlaceCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto scratch = scratch_ramp(2, 8 * per_block);
        std::vector<Segment> viewed, by_holder;
        for (const auto& [a, b] : c.live) viewed.push_back(Segment{scratch, frames_at(a), frames_at(b) - frames_at(a)});
        for (const auto& [a, b] : c.held_by_holder)
            by_holder.push_back(Segment{scratch, frames_at(a), frames_at(b) - frames_at(a)});
        // Moved in: a segment left here would hold the store from outside.
        const auto list = list_of(std::move(viewed), 2);
        const auto holder = list_of(std::move(by_holder), 2);
        std::vector<Segment> reader;
        if (c.held_elsewhere) reader.push_back(Segment{scratch, frames_at(3), per_block});
        const auto segments = list->segments();
        const Block audio = list->read(0, list->frames()), holder_audio = holder->read(0, holder->frames());
        const Block reader_audio = scratch->read(frames_at(3), per_block);
        const int64_t on_disk = folder.bytes_on_disk();

        const ScratchFreedInPlace freed = free_dead_scratch({list}, {scratch.get()}, {holder});
        EXPECT_EQ(freed.freed, c.freed_blocks * block);
        EXPECT_EQ(freed.copy_dead, 0) << "no dead byte is left to a copy";
        EXPECT_EQ(folder.bytes_on_disk(), on_disk - freed.freed);
        EXPECT_EQ(scratch->bytes_held(), scratch->byte_size() - freed.freed);
        EXPECT_EQ(list->segments(), segments) << "a list was re-pointed";
        segment_test::expect_same_audio(list->read(0, list->frames()), audio);
        segment_test::expect_same_audio(holder->read(0, holder->frames()), holder_audio);
        if (c.held_elsewhere) segment_test::expect_same_audio(reader[0].read(0, per_block), reader_audio);
        EXPECT_EQ(free_dead_scratch({list}, {scratch.get()}, {holder}).freed, 0) << "the second pass";
        EXPECT_EQ(folder.bytes_on_disk(), on_disk - freed.freed);
    }
}

// Audio appended after the frames were freed lands past the holes and reads back; the
// frames freed before it stay holes, and a range that dies later is freed then.
TEST(Compaction, AScratchFileWithHolesTakesNewAudioAndFreesWhatDiesLater) {
    const ScratchFolder folder;
    if (!ScratchFolder::punches_holes()) GTEST_SKIP() << "the file system of " << folder.path() << " has no holes";
    const int64_t per_block = ScratchFolder::block_bytes() / 4;  // mono
    auto scratch = scratch_ramp(1, 4 * per_block);
    // One list at a time: a list kept from before would hold the store from outside.
    SegmentListPtr list = list_of({Segment{scratch, 0, per_block}}, 1);
    EXPECT_EQ(free_dead_scratch({list}, {scratch.get()}).freed, 3 * per_block * 4);
    Block more(1, 2 * per_block);
    more.fill(0.5f);
    EXPECT_EQ(scratch->append(more.view()), 4 * per_block);
    list = list_of({Segment{scratch, 0, per_block}, Segment{scratch, 4 * per_block, 2 * per_block}}, 1);
    EXPECT_EQ(free_dead_scratch({list}, {scratch.get()}).freed, 0);
    EXPECT_EQ(list->read(0, 1).at(0, 0), ramp_value(0, 0));
    EXPECT_EQ(list->read(per_block, 3 * per_block).at(0, 2 * per_block - 1), 0.5f);
    list = list_of({Segment{scratch, 4 * per_block, 2 * per_block}}, 1);
    EXPECT_EQ(free_dead_scratch({list}, {scratch.get()}).freed, per_block * 4);
    EXPECT_EQ(scratch->bytes_held(), 2 * per_block * 4);
    EXPECT_EQ(folder.bytes_on_disk(), 2 * per_block * 4);
    EXPECT_EQ(list->read(0, 1).at(0, 0), 0.5f);
}

}  // namespace
