/*
 * Exercises a pyramid of sample minima and maxima per bucket, where each level's bucket is four
 * times the one below. A pyramid is allocated empty for a known length, then filled from the start
 * onwards by scan, which reads the store in chunks, or by fill, which takes samples from memory;
 * build gives a filled one in a single call. extend and grown carry an earlier pyramid over to a
 * longer length. Expected values come from a direct pass over the samples or from a fresh build,
 * and the synthetic store counts the frames read and can run a hook before a read.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <thread>
#include <utility>
#include <vector>

#include "common/core_constants.h"
#include "common/cancel_token.h"
#include "sample_store/peak_pyramid.h"
#include "test_pyramid_support.h"

using namespace pellisar;
using pellisar_test::expect_same_pyramid;
using pellisar_test::SyntheticStore;

namespace {

// Level 0 and every upper level computed straight from the samples, one bucket at a time.
void expect_levels_match_samples(const PeakPyramid& p, const Store& store) {
    // The whole store is held in memory at once, so this suits small stores only.
    const Block all = store.read(0, store.frames());
    for (size_t k = 0; k < p.level_count(); ++k) {
        const PeakLevel level = p.level(k);
        for (int64_t c = 0; c < all.channels(); ++c) {
            for (int64_t j = 0; j < level.columns(); ++j) {
                // The last bucket may be short, so its end is clipped to the store. Its first
                // frame must exist, because lo and hi start from it.
                const int64_t a = j * level.bucket, b = std::min(all.frames(), a + level.bucket);
                float lo = all.at(c, a), hi = all.at(c, a);
                for (int64_t f = a; f < b; ++f) {
                    lo = std::min(lo, all.at(c, f));
                    hi = std::max(hi, all.at(c, f));
                }
                // A failed ASSERT leaves this helper only; the calling test goes on.
                ASSERT_EQ(level.mins.at(c, j), lo) << "level " << k << " column " << j;
                ASSERT_EQ(level.maxs.at(c, j), hi) << "level " << k << " column " << j;
            }
        }
    }
}

// ---------------------------------------------------------------------------
// Base choice and level shapes

struct BaseCase {
    // 64 bits are needed: the table goes up to 3,221,225,472 frames, past what 32 bits can hold.
    int64_t frames;
    int64_t channels;
    int64_t base;
};

class PyramidBase : public ::testing::TestWithParam<BaseCase> {};

// Bases go up in steps of four from 16 to 4096, and the first one that fits the byte budget wins.
// The cost grows with frames times channels.
TEST_P(PyramidBase, FirstBaseWithinTheBudget) {
    const BaseCase& c = GetParam();
    EXPECT_EQ(choose_pyramid_base(c.frames, c.channels, PYRAMID_MAX_BYTES), c.base);
}

// The pair at 50,331,648 and 50,331,649 frames pins the exact limit for base 16: 3,145,728 columns
// of one channel fit, one more does not. The row with 3,221,225,472 frames reaches the same column
// count at base 1024.
INSTANTIATE_TEST_SUITE_P(Table, PyramidBase,
                         ::testing::Values(BaseCase{0, 2, 16}, BaseCase{100, 2, 16}, BaseCase{44100, 1, 16},
                                           BaseCase{50331648, 1, 16}, BaseCase{50331649, 1, 64},
                                           BaseCase{28800000, 2, 64}, BaseCase{158760000, 2, 256},
                                           BaseCase{500000000, 2, 1024}, BaseCase{3221225472, 1, 1024},
                                           // Over the budget even at the coarsest base: still 4096.
                                           BaseCase{3000000000, 8, 4096}));

struct ShapeCase {
    int64_t frames;
    int channels;
    int64_t base;
    std::vector<std::pair<int64_t, int64_t>> levels;  // (bucket, columns)
};

class PyramidShape : public ::testing::TestWithParam<ShapeCase> {};

// level_columns is the full size of a level, while level(k).columns() counts only the columns
// filled so far. Right after allocation the first has its final value and the second is 0, so a
// reader gets nothing undrawn.
TEST_P(PyramidShape, AllocatesEveryLevelAtFullSizeAndEmpty) {
    const ShapeCase& c = GetParam();
    const SyntheticStore store(c.channels, c.frames);
    const auto p = PeakPyramid::allocate(store);
    EXPECT_EQ(p->base(), c.base);
    ASSERT_EQ(p->level_count(), c.levels.size());
    for (size_t k = 0; k < c.levels.size(); ++k) {
        EXPECT_EQ(p->level(k).bucket, c.levels[k].first) << k;
        EXPECT_EQ(p->level_columns(k), c.levels[k].second) << k;
        EXPECT_EQ(p->filled(k), 0) << k;
        EXPECT_EQ(p->level(k).columns(), 0) << k;
    }
    EXPECT_TRUE(p->is_partial());
    EXPECT_EQ(p->covered_frames(), 0);
    EXPECT_EQ(store.frames_read.load(), 0) << "allocation reads no sample";
    EXPECT_FALSE(p->level_for(1e12)) << "nothing filled, nothing to draw from";
}

// Column counts round up: 44,100 frames make 2,756.25 buckets of 16, hence 2757 columns, and
// 689.06 buckets of 64, hence 690. A further level is added while the last one has more than 1400
// columns, which is why 1758 is followed by 440 and the list then stops.
INSTANTIATE_TEST_SUITE_P(
    Table, PyramidShape,
    ::testing::Values(ShapeCase{10, 1, 16, {{16, 1}}}, ShapeCase{100, 2, 16, {{16, 7}}},
                      ShapeCase{44100, 1, 16, {{16, 2757}, {64, 690}}},
                      ShapeCase{28800000,
                                2,
                                64,
                                {{64, 450000}, {256, 112500}, {1024, 28125}, {4096, 7032}, {16384, 1758}, {65536, 440}}},
                      ShapeCase{158760000,
                                2,
                                256,
                                {{256, 620157}, {1024, 155040}, {4096, 38760}, {16384, 9690}, {65536, 2423}, {262144, 606}}},
                      ShapeCase{500000000,
                                2,
                                1024,
                                {{1024, 488282}, {4096, 122071}, {16384, 30518}, {65536, 7630}, {262144, 1908}, {1048576, 477}}}));

// 1400 full buckets of 16 still need one level; a single extra frame opens column 1401 and brings
// a second level. The huge length would ask for more levels than WF_PYRAMID_LEVELS, so the count
// is capped there.
TEST(PyramidShape, LevelCountFollowsTheMinimumColumns) {
    EXPECT_EQ(_levels_for(0, 16), 1);
    EXPECT_EQ(_levels_for(1400 * 16, 16), 1);
    EXPECT_EQ(_levels_for(1400 * 16 + 1, 16), 2);
    EXPECT_EQ(_levels_for(int64_t{1} << 50, 16), WF_PYRAMID_LEVELS);
}

// _levels_for gives 1 for zero frames, but a pyramid allocated for an empty store has no level at
// all. It is complete from the start, so scan returns true with nothing to do and level_for must
// cope with an empty list.
TEST(PyramidEmpty, ZeroFramesHasNoLevelsAndIsComplete) {
    const SyntheticStore store(2, 0);
    const auto p = PeakPyramid::allocate(store);
    EXPECT_EQ(p->level_count(), 0u);
    EXPECT_TRUE(p->complete());
    EXPECT_TRUE(p->scan(store));
    EXPECT_EQ(p->covered_frames(), 0);
    EXPECT_FALSE(p->level_for(16.0));
    EXPECT_FALSE(p->level_for(1e12));

    // Adopting an empty list of levels gives the same state as allocating for an empty store.
    const PeakPyramid adopted(16, {});
    EXPECT_TRUE(adopted.complete());
    EXPECT_FALSE(adopted.level_for(64.0));
}

// ---------------------------------------------------------------------------
// Reduction

TEST(PyramidReduce, FullBucketsThenTheRest) {
    // Ten frames in buckets of 4 give 0 to 3, 4 to 7 and a short 8 to 9. Channel 1 is the negative
    // of channel 0, so its minima are the negated maxima of channel 0; mixing up channels or the
    // two outputs would show.
    Block b(2, 10);
    for (int64_t f = 0; f < 10; ++f) {
        b.at(0, f) = static_cast<float>(f);
        b.at(1, f) = static_cast<float>(-f);
    }
    const auto [mins, maxs] = _reduce_minmax(b.view(), 4);
    ASSERT_EQ(mins.channels(), 2);
    ASSERT_EQ(mins.frames(), 3);
    const float want_min0[] = {0, 4, 8}, want_max0[] = {3, 7, 9};
    for (int j = 0; j < 3; ++j) {
        EXPECT_EQ(mins.at(0, j), want_min0[j]);
        EXPECT_EQ(maxs.at(0, j), want_max0[j]);
        EXPECT_EQ(mins.at(1, j), -want_max0[j]);
        EXPECT_EQ(maxs.at(1, j), -want_min0[j]);
    }
}

TEST(PyramidReduce, OneDimensionalSmallAndEmptyBlocks) {
    const std::vector<float> v = {3, -1, 2, 5, -4};
    // Buckets of 2 over five samples are {3, -1}, {2, 5} and {-4}. The last holds one sample,
    // which is both its minimum and its maximum.
    const auto [mins, maxs] = _reduce_minmax(std::span<const float>(v), 2);
    ASSERT_EQ(mins.channels(), 1);
    ASSERT_EQ(mins.frames(), 3);
    EXPECT_EQ(mins.at(0, 0), -1);
    EXPECT_EQ(maxs.at(0, 1), 5);
    EXPECT_EQ(mins.at(0, 2), -4);
    EXPECT_EQ(maxs.at(0, 2), -4);

    // A bucket below 1 counts as 1: every sample is its own column.
    const auto [m1, x1] = _reduce_minmax(std::span<const float>(v), 0);
    ASSERT_EQ(m1.frames(), 5);
    EXPECT_EQ(x1.at(0, 3), 5);

    // The channel count survives even when there are no frames to reduce.
    const auto [m0, x0] = _reduce_minmax(Block(3, 0).view(), 16);
    EXPECT_EQ(m0.channels(), 3);
    EXPECT_EQ(m0.frames(), 0);
}

TEST(PyramidReduce, VectorBucketsAgreeWithOnePassOverTheSamples) {
    const SyntheticStore store(2, 5000);
    const Block samples = store.read(0, store.frames());
    // 16, 48 and 64 each leave a rest of 8 frames out of 5000, 100 divides it exactly, and 4096
    // leaves one full bucket and 904 frames. So buckets that are and are not multiples of 16 are
    // covered, with and without a rest.
    for (const int64_t bucket : {16, 48, 64, 100, 4096}) {
        const auto [mins, maxs] = _reduce_minmax(samples.view(), bucket);
        for (int64_t c = 0; c < 2; ++c) {
            for (int64_t j = 0; j < mins.frames(); ++j) {
                float lo = std::numeric_limits<float>::infinity(), hi = -lo;
                for (int64_t f = j * bucket; f < std::min<int64_t>(5000, (j + 1) * bucket); ++f) {
                    lo = std::min(lo, samples.at(c, f));
                    hi = std::max(hi, samples.at(c, f));
                }
                ASSERT_EQ(mins.at(c, j), lo) << "bucket " << bucket << " column " << j;
                ASSERT_EQ(maxs.at(c, j), hi) << "bucket " << bucket << " column " << j;
            }
        }
    }
}

// A comparison with NaN is false, so a minimum seeded with a NaN first sample could stay NaN for
// the whole bucket. The extremes sit at 5 and 20, one in each half of the bucket, so losing either
// half would also fail.
TEST(PyramidReduce, NanSamplesArePassedOver) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    std::vector<float> v(32, 0.5f);
    v[0] = nan;   // first of a lane bucket
    v[5] = -0.25f;
    v[17] = nan;
    v[20] = 0.75f;
    const auto [mins, maxs] = _reduce_minmax(std::span<const float>(v), 32);
    EXPECT_EQ(mins.at(0, 0), -0.25f);
    EXPECT_EQ(maxs.at(0, 0), 0.75f);
    const std::vector<float> only_nan(3, nan);
    const auto [m, x] = _reduce_minmax(std::span<const float>(only_nan), 4);
    EXPECT_FALSE(std::isnan(m.at(0, 0)));
    // With no value to cover, the minimum stays above the maximum. Code that reads columns can
    // meet such an inverted pair and must not take it for a range.
    EXPECT_GT(m.at(0, 0), x.at(0, 0)) << "an all-NaN bucket covers no value";
}

// ---------------------------------------------------------------------------
// Building

TEST(PyramidBuild, LevelsHoldTheExtremesOfTheirFrames) {
    // At base 16 these lengths give one, two and three levels: 150,000 frames make 9375, 2344 and
    // 586 columns.
    for (const auto& [frames, channels] : {std::pair<int64_t, int>{100, 2}, {44100, 1}, {150000, 3}}) {
        SCOPED_TRACE(frames);
        const SyntheticStore store(channels, frames);
        const auto p = PeakPyramid::build(store);
        EXPECT_TRUE(p->complete());
        EXPECT_EQ(p->covered_frames(), frames);
        expect_levels_match_samples(*p, store);
    }
}

// Column 689 of level 1 stands for columns 2756 to 2759 of level 0, but level 0 ends at 2756. The
// group must stop there instead of reading past the end or mixing in unset columns.
TEST(PyramidBuild, ShortFinalGroupComesFromTheLastColumnAlone) {
    const SyntheticStore store(1, 44100);
    const auto p = PeakPyramid::build(store);
    const PeakLevel l0 = p->level(0), l1 = p->level(1);
    ASSERT_EQ(l0.columns(), 2757);
    ASSERT_EQ(l1.columns(), 690);
    EXPECT_EQ(l1.mins.at(0, 689), l0.mins.at(0, 2756));
    EXPECT_EQ(l1.maxs.at(0, 689), l0.maxs.at(0, 2756));
}

// Levels handed to the constructor count as filled to their full width. covered_frames stays 0 all
// the same, so a zero there does not prove that a pyramid has nothing to draw.
TEST(PyramidBuild, AdoptedLevelsCountAsFilled) {
    std::vector<PeakLevelArrays> levels;
    levels.push_back({16, Block::zeros(2, 5), Block::zeros(2, 5)});
    levels.push_back({64, Block::zeros(2, 2), Block::zeros(2, 2)});
    const PeakPyramid p(16, std::move(levels));
    EXPECT_TRUE(p.complete());
    EXPECT_EQ(p.covered_frames(), 0);
    EXPECT_EQ(p.filled(0), 5);
    EXPECT_EQ(p.filled(1), 2);
    EXPECT_EQ(p.level_for(100.0)->bucket, 64);
}

// ---------------------------------------------------------------------------
// Scanning in chunks, cancellation and resumption

class PyramidScan : public ::testing::Test {
protected:
    // Ten million frames take three chunks: two of 4,000,000 and one of 2,000,000.
    static constexpr int64_t FRAMES = 10000000;
    // The reference is built once for the suite, since each build goes through ten million
    // samples. Tests share it and get it only as const. It is valid between suite set-up and
    // tear-down.
    static void SetUpTestSuite() {
        _reference_store = new SyntheticStore(1, FRAMES);
        _reference = new std::shared_ptr<PeakPyramid>(PeakPyramid::build(*_reference_store));
    }
    static void TearDownTestSuite() {
        delete _reference;
        delete _reference_store;
    }
    static const PeakPyramid& reference() { return **_reference; }

private:
    static SyntheticStore* _reference_store;
    static std::shared_ptr<PeakPyramid>* _reference;
};
SyntheticStore* PyramidScan::_reference_store = nullptr;
std::shared_ptr<PeakPyramid>* PyramidScan::_reference = nullptr;

TEST_F(PyramidScan, ReportsProgressAfterEveryChunk) {
    SyntheticStore store(1, FRAMES);
    std::vector<std::pair<int64_t, int64_t>> calls;
    const auto p = PeakPyramid::build(store, std::nullopt, [&](int64_t done, int64_t total) {
        calls.emplace_back(done, total);
    });
    EXPECT_EQ(calls, (std::vector<std::pair<int64_t, int64_t>>{{4000000, FRAMES}, {8000000, FRAMES}, {FRAMES, FRAMES}}));
    // Upper levels must come from the level below. Going back to the samples for them would raise
    // this count above FRAMES.
    EXPECT_EQ(store.frames_read.load(), FRAMES) << "the store is read once";
    expect_same_pyramid(*p, reference());
}

TEST_F(PyramidScan, CancelledDuringTheFirstChunkThenResumed) {
    SyntheticStore store(1, FRAMES);
    CancelToken token;
    // The token is set while the first chunk is being read. That chunk is still finished and
    // published, 4,000,000 / 16 = 250,000 columns, and only then does the scan stop and return
    // false.
    store.before_read = [&](int64_t) { token.cancel(); };
    const auto p = PeakPyramid::allocate(store);
    EXPECT_FALSE(p->scan(store, &token));
    EXPECT_TRUE(p->is_partial());
    EXPECT_EQ(p->covered_frames(), 4000000);
    EXPECT_EQ(p->filled(0), 250000);
    EXPECT_EQ(p->filled(1), 62500);
    EXPECT_FALSE(p->scan(store, &token)) << "a set token stops the next scan before any chunk";
    EXPECT_EQ(p->covered_frames(), 4000000);

    // The token stays set, so the resuming scan is called without one. The counters are cleared so
    // that they show the second scan alone.
    store.before_read = nullptr;
    store.reset_counters();
    EXPECT_TRUE(p->scan(store));
    EXPECT_EQ(store.lowest_read.load(), 4000000) << "the second scan continues where the first ended";
    EXPECT_EQ(store.frames_read.load(), FRAMES - 4000000);
    expect_same_pyramid(*p, reference());
    EXPECT_TRUE(p->scan(store)) << "a complete pyramid scans to true at once";
}

TEST_F(PyramidScan, ReadFailureLeavesAResumablePartialPyramid) {
    SyntheticStore store(1, FRAMES);
    bool fail = true;
    // The failing offset lies inside the second chunk, which runs from 4,000,000 to 8,000,000.
    // Coverage must fall back to the start of that chunk, not to the last read that worked.
    store.before_read = [&](int64_t offset) {
        if (fail && offset >= 5000000) throw std::runtime_error("disk gone");
    };
    const auto p = PeakPyramid::allocate(store);
    EXPECT_THROW(p->scan(store), std::runtime_error);
    EXPECT_TRUE(p->is_partial());
    EXPECT_EQ(p->covered_frames(), 4000000);
    EXPECT_EQ(p->filled(0), 250000) << "nothing of the failed chunk is published";
    // The hook holds fail by reference, so clearing it here lets the same store be read again.
    fail = false;
    EXPECT_TRUE(p->scan(store));
    expect_same_pyramid(*p, reference());
}

TEST(PyramidLevelFor, PicksTheCoarsestBucketNotAboveTheZoom) {
    const SyntheticStore store(1, 44100);
    const auto p = PeakPyramid::build(store);
    // Below the finest bucket there is no level to draw from, and a NaN zoom gives none either.
    // From 16.0 on a level is chosen, and the bucket may equal the zoom: 63.9 still takes 16, 64.0
    // takes 64.
    EXPECT_FALSE(p->level_for(15.9));
    EXPECT_FALSE(p->level_for(std::nan("")));
    EXPECT_EQ(p->level_for(16.0)->bucket, 16);
    EXPECT_EQ(p->level_for(63.9)->bucket, 16);
    EXPECT_EQ(p->level_for(64.0)->bucket, 64);
    const auto top = p->level_for(1e9);
    ASSERT_TRUE(top);
    EXPECT_EQ(top->bucket, 64);
    EXPECT_EQ(top->columns(), 690);
    // A view of the pyramid's own storage.
    EXPECT_EQ(top->mins.data, p->level(1).mins.data);
}

TEST(PyramidLevelFor, PassesOverEmptyLevelsAndCutsPartialOnes) {
    // Base 4096 over 1.5e9 frames: after one chunk (976 columns) level 5 has none.
    SyntheticStore store(1, 1500000000);
    CancelToken token;
    store.before_read = [&](int64_t) { token.cancel(); };
    const auto p = PeakPyramid::allocate(store, 4096);
    ASSERT_GE(p->level_count(), 6u);
    EXPECT_FALSE(p->scan(store, &token));
    EXPECT_EQ(p->filled(0), 976);
    EXPECT_EQ(p->filled(4), 3);
    EXPECT_EQ(p->filled(5), 0);
    // The zoom is four times the bucket of level 5, so that level would be chosen if it held any
    // column. Level 4 is returned instead, cut to its three filled columns.
    const auto level = p->level_for(4096.0 * 1024 * 4);
    ASSERT_TRUE(level);
    EXPECT_EQ(level->bucket, 4096 * 256);
    EXPECT_EQ(level->columns(), 3);
}

TEST(PyramidConcurrency, ReaderNeverSeesAnUnfilledColumn) {
    constexpr int64_t FRAMES = 24000000;
    SyntheticStore store(1, FRAMES);
    const auto p = PeakPyramid::allocate(store);

    // Values copied out while the scan is running, kept to be compared with the finished pyramid
    // later.
    struct Seen {
        size_t level;
        int64_t column;
        float lo, hi;
    };
    std::vector<Seen> seen;
    std::atomic<bool> done{false};
    std::thread reader([&] {
        int64_t last_covered = 0;
        std::vector<int64_t> last_filled(p->level_count(), 0);
        while (!done.load(std::memory_order_acquire)) {
            // is_partial is read before covered_frames. In the other order the scan could finish
            // between the two reads, and an old count would appear next to a complete pyramid.
            const bool partial = p->is_partial();
            const int64_t covered = p->covered_frames();
            EXPECT_GE(covered, last_covered);
            last_covered = covered;
            if (!partial) {
                EXPECT_EQ(covered, FRAMES);
            }
            for (size_t k = 0; k < p->level_count(); ++k) {
                const PeakLevel level = p->level(k);
                if (k == 0) {
                    // Coverage was read first and the columns after it, so level 0 must already
                    // reach at least that far. Its last column may be short, which is why this is
                    // not an equality.
                    EXPECT_GE(level.columns() * level.bucket, covered);
                }
                // Only levels that grew since the last round are sampled, and then only their
                // newest four columns, which keeps the list small.
                if (level.columns() == last_filled[k]) continue;
                last_filled[k] = level.columns();
                // The columns just below a fresh count are the ones a broken
                // publication order would show unfilled.
                for (int64_t j = std::max<int64_t>(0, level.columns() - 4); j < level.columns(); ++j)
                    seen.push_back({k, j, level.mins.at(0, j), level.maxs.at(0, j)});
            }
            std::this_thread::yield();
        }
    });
    const bool ok = p->scan(store);
    // Set whatever scan returned, or the reader would loop forever. The result is asserted only
    // after the join, because leaving the test with a thread still joinable would end the program.
    done.store(true, std::memory_order_release);
    reader.join();
    ASSERT_TRUE(ok);

    ASSERT_FALSE(seen.empty());
    // A column must not change once its count has been published, so what the reader copied has to
    // equal the final values exactly.
    for (const Seen& s : seen) {
        const PeakLevel level = p->level(s.level);
        ASSERT_EQ(s.lo, level.mins.at(0, s.column)) << "level " << s.level << " column " << s.column;
        ASSERT_EQ(s.hi, level.maxs.at(0, s.column)) << "level " << s.level << " column " << s.column;
    }
}

// ---------------------------------------------------------------------------
// Growing stores

struct GrowCase {
    const char* name;
    int channels;
    std::vector<int64_t> sizes;  // frames after the first build and after each growth
};

class PyramidExtend : public ::testing::TestWithParam<GrowCase> {};

// extend returns a new pyramid and leaves the old one usable, so a reader holding the old one is
// not disturbed. Each step extends the result of the step before, which lets an error carry on
// into later sizes.
TEST_P(PyramidExtend, EqualsAFreshBuildAndReadsOnlyTheNewFrames) {
    const GrowCase& c = GetParam();
    SyntheticStore store(c.channels, c.sizes.front());
    std::shared_ptr<const PeakPyramid> p = PeakPyramid::build(store);
    for (size_t i = 1; i < c.sizes.size(); ++i) {
        const int64_t before = store.frames();
        store.grow_to(c.sizes[i]);
        store.reset_counters();
        const auto previous = p;
        p = previous->extend(store);
        SCOPED_TRACE(c.sizes[i]);

        // Rounded down to a whole bucket, because a short last bucket has to be reduced again with
        // its new frames. Going from 100 to 101 frames restarts at 96 and reads 5; going from 5000
        // to 5000 still reads the 8 frames after 4992.
        const int64_t redone_from = before / p->base() * p->base();
        EXPECT_EQ(store.frames_read.load(), c.sizes[i] - redone_from)
            << "only the last partial bucket and the new frames are reduced";
        EXPECT_TRUE(previous->complete());
        EXPECT_EQ(previous->covered_frames(), before) << "the earlier pyramid is left as it was";

        // Built only after the counter check, since this build reads the same store and would add
        // to the count.
        const auto fresh = PeakPyramid::build(store);
        expect_same_pyramid(*p, *fresh);
        EXPECT_EQ(p->covered_frames(), c.sizes[i]);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, PyramidExtend,
    ::testing::Values(GrowCase{"thousand_frames_onto_ten_thousand", 1, {10000, 11000}},
                      GrowCase{"from_empty", 2, {0, 500}},
                      GrowCase{"bucket_boundaries", 2, {16, 32, 33, 64, 65, 1000}},
                      GrowCase{"level_count_grows", 1, {3000, 44100, 200000, 4500000}},
                      GrowCase{"many_small_appends", 3, {7, 100, 101, 1500, 1516, 2049, 23000, 23001}},
                      GrowCase{"nothing_added", 2, {5000, 5000}}),
    [](const auto& info) { return std::string(info.param.name); });

// Frames handed over from memory as they are appended, then a scan of what was left.
struct FillCase {
    const char* name;
    int channels;
    int64_t before;               // frames the earlier pyramid covers (0: none)
    std::vector<int64_t> chunks;  // frames handed to fill, in order
    int64_t read_back;            // frames the closing scan still reads
};

class PyramidFill : public ::testing::TestWithParam<FillCase> {};

// A pyramid of the final length takes the chunks as the store grows, and a closing scan reads
// whatever fill did not take. The result must equal a fresh build however the frames were split
// between the two.
TEST_P(PyramidFill, EqualsAFreshBuildAndReadsBackOnlyWhatItCouldNotTake) {
    const FillCase& c = GetParam();
    int64_t total = c.before;
    for (int64_t n : c.chunks) total += n;
    SyntheticStore store(c.channels, c.before);
    std::shared_ptr<PeakPyramid> p =
        c.before > 0 ? PeakPyramid::build(store)->grown(total) : PeakPyramid::allocate(total, c.channels);
    ASSERT_EQ(p->frames(), total);
    int64_t at = c.before;
    for (int64_t n : c.chunks) {
        store.grow_to(at + n);
        const Block samples = store.read(at, n);
        // fill gets no offset: samples go in where coverage ends. A chunk that starts elsewhere
        // must be held back, or its samples would land in the wrong columns. With 1000 earlier
        // frames coverage is 992, so no later chunk fits and the scan reads 1032 frames.
        if (p->covered_frames() == at) p->fill(samples.view());
        at += n;
    }
    store.reset_counters();
    ASSERT_TRUE(p->scan(store));
    EXPECT_EQ(store.frames_read.load(), c.read_back);
    expect_same_pyramid(*p, *PeakPyramid::build(store));
}

// Base 16 throughout: these stores are far below the budget.
INSTANTIATE_TEST_SUITE_P(
    Table, PyramidFill,
    ::testing::Values(FillCase{"whole_buckets_then_a_short_end", 2, 0, {1600, 3200, 7}, 0},
                      FillCase{"one_chunk_reaching_the_end", 1, 0, {1001}, 0},
                      FillCase{"onto_an_earlier_pyramid_on_a_bucket", 2, 4096, {4096, 4096}, 0},
                      // The earlier last bucket is redone, so the appends do not start where the
                      // new pyramid is covered: everything after its last whole bucket is read back.
                      FillCase{"onto_an_earlier_pyramid_off_a_bucket", 1, 1000, {512, 512}, 2024 - 992},
                      // 100 frames: six whole buckets taken, the four frames left end the filling.
                      FillCase{"a_chunk_off_the_buckets_stops_the_filling", 3, 0, {100, 160, 50}, 4 + 160 + 50}),
    [](const auto& info) { return std::string(info.param.name); });

// fill returns the number of frames it took, and 0 means that nothing was changed. A chunk under
// one bucket is accepted only when it reaches the end, as the last 8 of these 1000 frames do after
// 62 whole buckets.
TEST(PyramidFill, RefusesSamplesItCannotPlace) {
    const auto p = PeakPyramid::allocate(1000, 2);
    EXPECT_EQ(p->fill(Block::zeros(1, 160).view()), 0) << "another channel count";
    EXPECT_EQ(p->fill(Block::zeros(2, 1001).view()), 0) << "past the end";
    EXPECT_EQ(p->fill(Block::zeros(2, 15).view()), 0) << "less than a bucket, short of the end";
    EXPECT_EQ(p->covered_frames(), 0);
    EXPECT_EQ(p->fill(Block::zeros(2, 1000).view()), 1000);
    EXPECT_TRUE(p->complete());
    EXPECT_EQ(p->fill(Block::zeros(2, 16).view()), 0) << "a complete pyramid takes nothing";
}

TEST(PyramidExtend, GoesCoarserWhenTheBudgetNeedsIt) {
    // 50,331,648 frames of one channel is the largest store base 16 serves.
    SyntheticStore store(1, 50331648);
    const auto p = PeakPyramid::build(store);
    ASSERT_EQ(p->base(), 16);
    // These 20,000 frames push one channel past the limit of base 16, so the new pyramid starts at
    // 64. Its level 0 has the bucket size of the old level 1, and 50,331,648 is a whole number of
    // such buckets.
    store.grow_to(50331648 + 20000);
    store.reset_counters();
    const auto grown = p->extend(store);
    EXPECT_EQ(grown->base(), 64);
    EXPECT_LT(store.frames_read.load(), 100000) << "the coarser levels of the old pyramid are reused";
    expect_same_pyramid(*grown, *PeakPyramid::build(store));
}

}  // namespace
