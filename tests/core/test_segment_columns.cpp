// Drawing columns from segment lists: pyramid and sample sources, gain and bias,
// reversal, and the partial coverage of a running scan.

#include <gtest/gtest.h>

#include "common/cancel_token.h"
#include "sample_store/peak_pyramid.h"
#include "sample_store/segment_columns.h"
#include "sample_store/segment_list.h"
#include "test_segment_support.h"

namespace {

using namespace pellisar;
using namespace segment_test;

// A mono store of 4096 frames: 0.5 in the first half, −0.25 in the second, with a
// single −0.75 at frame 100 and 0.75 at frame 3000.
std::shared_ptr<const MemoryStore> two_level_store() {
    std::vector<float> v(4096, 0.5f);
    for (size_t i = 2048; i < v.size(); ++i) v[i] = -0.25f;
    v[100] = -0.75f;
    v[3000] = 0.75f;
    return store_of({v});
}

TEST(SegmentColumns, EmptyRangeGivesZeros) {
    const auto list = list_of({Segment{two_level_store(), 0, 4096}}, 1);
    for (const auto& [a, b] : {std::pair<int64_t, int64_t>{10, 10}, {5000, 6000}, {20, 3}}) {
        const ColumnMinMax cols = column_minmax(*list, a, b, 4);
        ASSERT_EQ(cols.mins.frames(), 4);
        for (int64_t k = 0; k < 4; ++k) {
            EXPECT_EQ(cols.mins.at(0, k), 0.0f);
            EXPECT_EQ(cols.maxs.at(0, k), 0.0f);
        }
    }
    EXPECT_EQ(column_minmax(*list, 0, 100, 0).mins.frames(), 1);
}

TEST(SegmentColumns, FewerSamplesThanColumnsSpreadEachSampleOverSeveralColumns) {
    const auto list = list_of({Segment{store_of({{1, 2, 3, 4}}), 0, 4}}, 1);
    const ColumnMinMax cols = column_minmax(*list, 0, 4, 8);
    EXPECT_EQ(row(cols.mins, 0), (std::vector<float>{1, 1, 2, 2, 3, 3, 4, 4}));
    EXPECT_EQ(row(cols.maxs, 0), (std::vector<float>{1, 1, 2, 2, 3, 3, 4, 4}));
}

// Two columns over the whole store: at 2048 frames per column the pyramid is used,
// at 8 columns over 64 frames the samples are.
struct GainCase {
    double gain;
    double bias;
    float lo0, hi0, lo1, hi1;  // expected extremes of the two halves
};

class SegmentColumnsGain : public ::testing::TestWithParam<GainCase> {};

TEST_P(SegmentColumnsGain, GainAndBiasApplyOnPyramidAndSampleSourcesAlike) {
    const GainCase c = GetParam();
    const auto list = list_of({Segment{two_level_store(), 0, 4096, c.gain, false, c.bias}}, 1);
    const ColumnMinMax coarse = column_minmax(*list, 0, 4096, 2);
    EXPECT_FLOAT_EQ(coarse.mins.at(0, 0), c.lo0);
    EXPECT_FLOAT_EQ(coarse.maxs.at(0, 0), c.hi0);
    EXPECT_FLOAT_EQ(coarse.mins.at(0, 1), c.lo1);
    EXPECT_FLOAT_EQ(coarse.maxs.at(0, 1), c.hi1);
    // Fine zoom over the same kind of stretches, read from the samples.
    const ColumnMinMax fine = column_minmax(*list, 2990, 3010, 20);
    const Block samples = list->read(2990, 3010);
    for (int64_t k = 0; k < 20; ++k) {
        EXPECT_FLOAT_EQ(fine.mins.at(0, k), samples.at(0, k));
        EXPECT_FLOAT_EQ(fine.maxs.at(0, k), samples.at(0, k));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, SegmentColumnsGain,
    ::testing::Values(GainCase{1.0, 0.0, -0.75f, 0.5f, -0.25f, 0.75f},
                      GainCase{-1.0, 0.0, -0.5f, 0.75f, -0.75f, 0.25f},  // minimum and maximum swap
                      GainCase{0.5, 0.0, -0.375f, 0.25f, -0.125f, 0.375f},
                      GainCase{1.0, 0.25, -0.5f, 0.75f, 0.0f, 1.0f}));

TEST(SegmentColumns, ReversedSegmentDrawsItsPyramidColumnsBackwards) {
    const auto list = list_of({Segment{two_level_store(), 0, 4096, 1.0, true}}, 1);
    const ColumnMinMax cols = column_minmax(*list, 0, 4096, 2);
    EXPECT_FLOAT_EQ(cols.mins.at(0, 0), -0.25f);
    EXPECT_FLOAT_EQ(cols.maxs.at(0, 0), 0.75f);
    EXPECT_FLOAT_EQ(cols.mins.at(0, 1), -0.75f);
    EXPECT_FLOAT_EQ(cols.maxs.at(0, 1), 0.5f);
}

TEST(SegmentColumns, ColumnsSharedByTwoPiecesHoldTheExtremesOfBoth) {
    const auto low = store_of({std::vector<float>(64, -0.5f)});
    const auto high = store_of({std::vector<float>(64, 0.25f)});
    const auto list = list_of({Segment{low, 0, 40}, Segment{high, 0, 40}}, 1);
    const ColumnMinMax cols = column_minmax(*list, 0, 80, 2);  // column 0 is [0, 40), column 1 [40, 80)
    EXPECT_FLOAT_EQ(cols.mins.at(0, 0), -0.5f);
    EXPECT_FLOAT_EQ(cols.maxs.at(0, 1), 0.25f);
    const ColumnMinMax straddle = column_minmax(*list, 0, 80, 3);  // the middle column spans both
    EXPECT_FLOAT_EQ(straddle.mins.at(0, 1), -0.5f);
    EXPECT_FLOAT_EQ(straddle.maxs.at(0, 1), 0.25f);
}

// A store whose scan stopped after its first chunk: covered up to
// PYRAMID_BUILD_CHUNK_FRAMES.
std::shared_ptr<const ComputedStore> half_scanned_store() {
    auto store = std::make_shared<ComputedStore>("file", 1, PYRAMID_BUILD_CHUNK_FRAMES + 40000);
    auto pyramid = PeakPyramid::allocate(*store);
    CancelToken stop;
    EXPECT_FALSE(pyramid->scan(*store, &stop, [&](int64_t, int64_t) { stop.cancel(); }));
    EXPECT_EQ(pyramid->covered_frames(), PYRAMID_BUILD_CHUNK_FRAMES);
    store->publish(pyramid);
    return store;
}

TEST(SegmentColumns, UncoveredFramesOfARunningScanReadZeroUntilTheZoomReachesSamples) {
    const auto store = half_scanned_store();
    const int64_t covered = PYRAMID_BUILD_CHUNK_FRAMES;
    const auto forward = list_of({Segment{store, covered - 10000, 20000}}, 1);
    const auto backward = list_of({Segment{store, covered - 10000, 20000, 1.0, true}}, 1);
    const ColumnMinMax f = column_minmax(*forward, 0, 20000, 10);
    const ColumnMinMax b = column_minmax(*backward, 0, 20000, 10);
    for (int64_t k = 0; k < 10; ++k) {
        const bool forward_covered = k < 5;
        EXPECT_EQ(f.mins.at(0, k) < 0.0f, forward_covered) << "column " << k;
        EXPECT_EQ(f.maxs.at(0, k) > 0.0f, forward_covered) << "column " << k;
        // Reversed, the uncovered store frames show at the start of the document range.
        EXPECT_EQ(b.mins.at(0, k) < 0.0f, !forward_covered) << "column " << k;
    }
    // Finer than the pyramid's base: drawn from the samples on both sides of the edge.
    const ColumnMinMax fine = column_minmax(*forward, 9990, 10010, 20);
    const Block samples = forward->read(9990, 10010);
    for (int64_t k = 0; k < 20; ++k) EXPECT_FLOAT_EQ(fine.maxs.at(0, k), samples.at(0, k));
}

}  // namespace
