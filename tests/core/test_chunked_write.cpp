// Runs written chunk by chunk: a run that goes to scratch hands every chunk back for
// reuse once it is stored, so a pass fills the same few blocks again; a run that stays
// in memory keeps its chunks as its own.

#include <gtest/gtest.h>

#include <memory>
#include <set>

#include "common/block_recycler.h"
#include "common/core_constants.h"
#include "nodes/plan_support/chunked_write.h"
#include "sample_store/scratch_store.h"
#include "test_document_support.h"

namespace {

using namespace pellisar;

// The value of frame f of the test runs, exact in float.
float run_value(int64_t f) { return static_cast<float>(f % 4096) / 4096.0f; }

struct RecyclingRun {
    BlockRecycler recycler;
    std::set<const float*> blocks_filled;
    int given_back = 0;

    std::vector<Segment> write(int64_t frames, int64_t chunk) {
        const auto doc = document_test::ramp_document(10, 1);
        auto scratch = std::make_shared<ScratchStore>(1);
        RunOptions options;
        options.chunk_frames = chunk;
        options.scratch = [scratch](int) { return scratch; };
        options.recycle = [this](Block block) {
            ++given_back;
            recycler.give(std::move(block));
        };
        const ChunkMaker make = [this](int64_t pos, int64_t count) {
            Block block = recycler.take(1, count);
            blocks_filled.insert(block.data());
            for (int64_t f = 0; f < count; ++f) block.at(0, f) = run_value(pos + f);
            return block;
        };
        return write_run(*doc, 1, frames, make, options);
    }
};

void expect_run_values(const std::vector<Segment>& segments, int64_t frames) {
    int64_t pos = 0;
    for (const Segment& s : segments) {
        const Block got = s.read(0, s.length);
        for (int64_t f = 0; f < s.length; ++f)
            ASSERT_EQ(got.at(0, f), run_value(pos + f)) << "frame " << pos + f;
        pos += s.length;
    }
    EXPECT_EQ(pos, frames);
}

}  // namespace

TEST(ChunkedWrite, AScratchRunRefillsAFewBlocksAndStoresEveryChunkAsMade) {
    RecyclingRun run;
    const int64_t frames = 3 * MATERIALIZE_RAM_BYTES / 4;  // 12 MiB of mono floats
    const int64_t chunk = 100000;
    const std::vector<Segment> segments = run.write(frames, chunk);
    ASSERT_EQ(segments.size(), 1u);
    EXPECT_EQ(segments[0].store->kind(), "scratch");
    expect_run_values(segments, frames);
    EXPECT_EQ(run.given_back, static_cast<int>((frames + chunk - 1) / chunk));
    // One chunk being made while the one before is stored, and the ragged last one.
    EXPECT_LE(run.blocks_filled.size(), 3u);
}

TEST(ChunkedWrite, ARunKeptInMemoryGivesNoChunkBack) {
    RecyclingRun run;
    const std::vector<Segment> segments = run.write(30000, 10000);
    ASSERT_EQ(segments.size(), 3u);
    for (const Segment& s : segments) EXPECT_EQ(s.store->kind(), "memory");
    expect_run_values(segments, 30000);
    EXPECT_EQ(run.given_back, 0);
}
