#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "common/cancel_token.h"
#include "nodes/plans/plan_transients.h"
#include "test_plan_fixtures.h"

namespace pellisar {
namespace {

constexpr int64_t kRate = 48000;
constexpr int64_t kBurst = 200;  // frames of each DC burst

// Silence of `frames` frames on `channels` rows with a DC burst of 0.5 starting at
// every listed frame.
WaveDocumentPtr bursts_document(int64_t frames, const std::vector<int64_t>& onsets, int channels = 1) {
    Block b = Block::zeros(channels, frames);
    for (int64_t at : onsets)
        for (int c = 0; c < channels; ++c)
            for (int64_t f = at; f < std::min(frames, at + kBurst); ++f) b.at(c, f) = 0.5f;
    return test::make_document(std::move(b), kRate);
}

// Sensitive enough that every burst after silence is an onset at its first frame.
ProcessValues sensitive(double min_duration_ms, bool mark_ends = false) {
    return {{"attack_pct", 100}, {"min_level_pct", 0.1}, {"min_duration_ms", min_duration_ms},
            {"mark_ends", mark_ends}};
}

TEST(DetectTransients, SilentOrEmptyRangesGiveNoFrames) {
    const auto silent = test::make_document(Block::zeros(2, 5000), kRate);
    EXPECT_TRUE(detect_transient_frames(*silent, 0, 5000, {}).empty());
    const auto doc = bursts_document(5000, {1000});
    EXPECT_TRUE(detect_transient_frames(*doc, 3000, 3000, {}).empty());
    EXPECT_TRUE(detect_transient_frames(*doc, 9000, 12000, {}).empty());  // clamped to the end
}

TEST(DetectTransients, OnsetsCloserThanTheMinimumDurationKeepOnlyTheFirst) {
    // 50 ms at 48 kHz is a gap of 2,400 frames.
    struct Case {
        int64_t spacing;
        std::vector<int64_t> expected;
    };
    for (const Case& c : {Case{2399, {1000}}, Case{2400, {1000, 3400}}}) {
        SCOPED_TRACE(c.spacing);
        const auto doc = bursts_document(8000, {1000, 1000 + c.spacing});
        EXPECT_EQ(detect_transient_frames(*doc, 0, 8000, sensitive(0)),
                  (std::vector<int64_t>{1000, 1000 + c.spacing}));
        EXPECT_EQ(detect_transient_frames(*doc, 0, 8000, sensitive(50)), c.expected);
    }
}

TEST(DetectTransients, AnEndWithinTheGapAfterAnOnsetIsDropped) {
    const auto doc = bursts_document(8000, {1000});
    const auto close = detect_transient_frames(*doc, 0, 8000, sensitive(1, true));
    ASSERT_EQ(close.size(), 2u);
    EXPECT_EQ(close[0], 1000);
    EXPECT_GT(close[1], 1000 + kBurst);  // the end follows the burst
    EXPECT_LT(close[1], 1000 + 2400);
    EXPECT_EQ(detect_transient_frames(*doc, 0, 8000, sensitive(50, true)), (std::vector<int64_t>{1000}));
}

TEST(DetectTransients, ARangeStartingInSilenceHasNoEndAtItsFirstFrame) {
    const auto doc = bursts_document(8000, {1000, 5000});
    for (int64_t start : {0, 500}) {
        SCOPED_TRACE(start);
        const auto frames = detect_transient_frames(*doc, start, 8000, sensitive(0, true));
        ASSERT_FALSE(frames.empty());
        EXPECT_EQ(frames.front(), 1000);
        EXPECT_EQ(std::count(frames.begin(), frames.end(), 5000), 1);
    }
}

TEST(DetectTransients, ChunkedDetectionEqualsOneChunk) {
    // Stereo, onsets and ends, a range that starts inside the file; seams everywhere
    // (37-frame chunks) must not add, lose or move any frame.
    const auto doc = bursts_document(20000, {1000, 4100, 9000, 9300, 15000}, 2);
    for (const ProcessValues& values : {sensitive(1, true), ProcessValues{{"mark_ends", true}}, ProcessValues{}}) {
        SCOPED_TRACE(values.dump());
        const auto whole = detect_transient_frames(*doc, 700, 19000, values, nullptr, {}, 1000000);
        EXPECT_FALSE(whole.empty());
        EXPECT_EQ(detect_transient_frames(*doc, 700, 19000, values, nullptr, {}, 37), whole);
        EXPECT_EQ(detect_transient_frames(*doc, 700, 19000, values, nullptr, {}, 1024), whole);
    }
}

TEST(DetectTransients, ProgressRunsThroughBothPassesToOne) {
    const auto doc = bursts_document(10000, {1000});
    std::vector<double> seen;
    detect_transient_frames(*doc, 0, 10000, {}, nullptr, [&](double f) { seen.push_back(f); }, 3000);
    ASSERT_EQ(seen.size(), 8u);  // four chunks per pass
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    EXPECT_DOUBLE_EQ(seen[3], 0.5);
    EXPECT_DOUBLE_EQ(seen.back(), 1.0);
}

TEST(DetectTransients, CancellationAndMalformedValuesAreReported) {
    const auto doc = bursts_document(10000, {1000});
    CancelToken token;
    token.cancel();
    try {
        detect_transient_frames(*doc, 0, 10000, {}, &token);
        FAIL() << "not cancelled";
    } catch (const Cancelled& c) {
        EXPECT_EQ(std::string(c.what()), "Detect Transients");
    }
    EXPECT_THROW(detect_transient_frames(*doc, 0, 10000, {{"attack_pct", "loud"}}), std::invalid_argument);
}

}  // namespace
}  // namespace pellisar
