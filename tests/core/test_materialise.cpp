// Materialising new audio: the memory threshold per block and per run, and runs
// that go to scratch as one merged segment.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <stdexcept>

#include "common/core_constants.h"
#include "sample_store/materialise.h"
#include "sample_store/peak_pyramid.h"
#include "sample_store/scratch_store.h"
#include "scratch_on_disk.h"
#include "test_plan_fixtures.h"
#include "test_segment_support.h"

namespace {

using namespace pellisar;
using namespace segment_test;
using test::constant_block;

// A factory over one scratch store per channel count that counts its calls.
struct CountingFactory {
    std::shared_ptr<ScratchStore> scratch;
    int calls = 0;
    ScratchFactory get() {
        return [this](int channels) {
            ++calls;
            if (!scratch || scratch->channels() != channels) scratch = std::make_shared<ScratchStore>(channels);
            return scratch;
        };
    }
};

TEST(Materialise, EightMebibytesStayInMemoryAndOneFrameMoreGoesToScratch) {
    constexpr int64_t AT_LIMIT = MATERIALIZE_RAM_BYTES / 8;  // stereo frames of exactly 8 MiB
    CountingFactory factory;
    const Segment in_ram = materialise(constant_block(2, AT_LIMIT, 0.5f), factory.get());
    EXPECT_EQ(in_ram.store->kind(), "memory");
    EXPECT_EQ(in_ram.length, AT_LIMIT);
    EXPECT_EQ(factory.calls, 0);

    const Segment first = materialise(constant_block(2, AT_LIMIT + 1, 0.25f), factory.get());
    EXPECT_EQ(first.store->kind(), "scratch");
    EXPECT_EQ(first.offset, 0);
    const Segment second = materialise(constant_block(2, AT_LIMIT + 1, -0.25f), factory.get());
    EXPECT_EQ(second.store, first.store);
    EXPECT_EQ(second.offset, AT_LIMIT + 1);
    EXPECT_FLOAT_EQ(second.read(5, 1).at(1, 0), -0.25f);
    // The scratch pyramid covers what was appended.
    ASSERT_NE(second.store->pyramid(), nullptr);
    EXPECT_EQ(second.store->pyramid()->frames(), 2 * (AT_LIMIT + 1));
}

TEST(Materialise, ARunLargerThanTheThresholdSendsEvenSmallChunksToScratch) {
    CountingFactory factory;
    const Segment alone = materialise(constant_block(1, 1000, 0.1f), factory.get(), block_bytes(1, 1000));
    EXPECT_EQ(alone.store->kind(), "memory");
    const Segment in_run = materialise(constant_block(1, 1000, 0.1f), factory.get(), MATERIALIZE_RAM_BYTES + 1);
    EXPECT_EQ(in_run.store->kind(), "scratch");
    EXPECT_THROW(materialise(constant_block(1, 10, 0.0f), ScratchFactory{}, MATERIALIZE_RAM_BYTES + 1),
                 std::invalid_argument);
}

TEST(Materialise, RunMaterialiserMergesALargeRunIntoOneScratchSegment) {
    CountingFactory factory;
    // Three mono chunks of 4 MB each, which alone would stay in memory: 12 MB in all.
    RunMaterialiser run(factory.get(), 1, 3000000);
    for (float v : {0.1f, 0.2f, 0.3f}) run.add(constant_block(1, 1000000, v));
    const std::vector<Segment> segments = run.take();
    ASSERT_EQ(segments.size(), 1u);
    EXPECT_EQ(segments[0].store->kind(), "scratch");
    EXPECT_EQ(segments[0].length, 3000000);
    EXPECT_FLOAT_EQ(segments[0].read(2000000, 1).at(0, 0), 0.3f);
    EXPECT_EQ(segments[0].store->pyramid()->frames(), 3000000);
}

TEST(Materialise, ARunDroppedHalfWayLeavesTheNextRunsPyramidWhole) {
    CountingFactory factory;
    {
        RunMaterialiser dropped(factory.get(), 1, 3000000);
        dropped.add(constant_block(1, 1000000, 0.1f));
    }
    RunMaterialiser run(factory.get(), 1, 2500000);
    for (float v : {0.2f, -0.7f}) run.add(constant_block(1, 1250000, v));
    const std::vector<Segment> segments = run.take();
    ASSERT_EQ(segments.size(), 1u);
    EXPECT_EQ(segments[0].offset, 1000000);
    const auto& pyramid = *segments[0].store->pyramid();
    EXPECT_EQ(pyramid.frames(), 3500000);
    EXPECT_TRUE(pyramid.complete());
    const PeakLevel top = pyramid.levels().back();
    float lo = 1.0f, hi = -1.0f;
    for (int64_t j = 0; j < top.columns(); ++j) {
        lo = std::min(lo, top.mins.at(0, j));
        hi = std::max(hi, top.maxs.at(0, j));
    }
    EXPECT_EQ(lo, -0.7f);
    EXPECT_EQ(hi, 0.2f);
    // The dropped run's frames stay in the store; where the file system has holes they
    // were given back to the disk and read as silence.
    EXPECT_EQ(top.mins.at(0, 0), ScratchFolder::punches_holes() ? 0.0f : 0.1f);
}

// A run that fails or is cancelled half way gives what it appended back to the disk at
// once (whole blocks; the last, shared with nothing, is part-filled), where the file
// system has holes; the store keeps counting its frames, and the next run goes after
// them. A run taken keeps every byte.
TEST(Materialise, ARunDroppedHalfWayGivesItsFramesBackToTheDisk) {
    const ScratchFolder folder;
    if (!ScratchFolder::punches_holes()) GTEST_SKIP() << "the file system of " << folder.path() << " has no holes";
    CountingFactory factory;
    {
        RunMaterialiser dropped(factory.get(), 1, 3000000);
        dropped.add(constant_block(1, 1000000, 0.1f));
        dropped.add(constant_block(1, 1000000, 0.2f));
        ASSERT_GE(folder.bytes_on_disk(), 8000000);
    }
    EXPECT_LE(folder.bytes_on_disk(), ScratchFolder::block_bytes());
    EXPECT_EQ(factory.scratch->frames(), 2000000);
    RunMaterialiser run(factory.get(), 1, 3000000);
    for (float v : {0.3f, 0.4f, 0.5f}) run.add(constant_block(1, 1000000, v));
    const std::vector<Segment> segments = run.take();
    ASSERT_EQ(segments.size(), 1u);
    EXPECT_EQ(segments[0].offset, 2000000);
    EXPECT_EQ(segments[0].read(2999999, 1).at(0, 0), 0.5f);
    EXPECT_GE(folder.bytes_on_disk(), 12000000);
    EXPECT_LE(folder.bytes_on_disk(), 12000000 + 2 * ScratchFolder::block_bytes());
}

TEST(Materialise, RunMaterialiserKeepsASmallRunInMemory) {
    CountingFactory factory;
    RunMaterialiser run(factory.get(), 1, 3000);
    for (float v : {0.1f, 0.2f, 0.3f}) run.add(constant_block(1, 1000, v));
    run.add(Block(1, 0));
    const std::vector<Segment> segments = run.take();
    ASSERT_EQ(segments.size(), 3u);
    for (const Segment& s : segments) EXPECT_EQ(s.store->kind(), "memory");
    EXPECT_EQ(factory.calls, 0);
}

}  // namespace
