#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <iterator>
#include <numbers>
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

// A decaying hit: what frame f of it holds (its sound starts at f = 0).
using HitShape = std::function<float(int64_t)>;

// A sine of `hz` starting a quarter of a frame into its first cycle, rising (or falling
// with `sign` −1) from its first sample on, decaying over 2,000 frames.
HitShape sine_hit(double hz, float sign = 1.0f) {
    return [hz, sign](int64_t f) {
        const double t = (static_cast<double>(f) + 0.25) / static_cast<double>(kRate);
        return sign * static_cast<float>(0.8 * std::exp(-static_cast<double>(f) / 2000.0) *
                                         std::sin(2.0 * std::numbers::pi * hz * t));
    };
}
HitShape step_hit(float level) {
    return [level](int64_t f) { return level * static_cast<float>(std::exp(-static_cast<double>(f) / 2000.0)); };
}

constexpr int64_t kHitFrames = 9600;

// Digital silence with hit k of `shapes` sounding from frame `onsets[k]` for kHitFrames.
WaveDocumentPtr hits_document(int64_t frames, const std::vector<int64_t>& onsets, const std::vector<HitShape>& shapes) {
    Block b = Block::zeros(1, frames);
    for (size_t k = 0; k < onsets.size(); ++k)
        for (int64_t f = 0; f < kHitFrames && onsets[k] + f < frames; ++f)
            b.at(0, onsets[k] + f) += shapes[k](f);
    return test::make_document(std::move(b), kRate);
}

TEST(DetectTransients, AStartSitsWhereItsAttackLeavesTheSilenceOrAtTheRisingCrossingBeforeIt) {
    // The envelopes find a slow sine tens of frames into its sound and a fast one a few
    // frames in; the marker must still sit at or before the first sample of each hit.
    // A hit whose first sample is negative has its rising crossing one frame earlier,
    // in the silence.
    struct Case {
        const char* name;
        HitShape shape;
        int64_t snapped_back;  // frames before the onset with the snap on
    };
    const std::vector<Case> cases = {
        {"slow sine rising", sine_hit(60.0), 0},
        {"slow sine falling", sine_hit(60.0, -1.0f), 1},
        {"fast sine rising", sine_hit(5000.0), 0},
        {"fast sine falling", sine_hit(5000.0, -1.0f), 1},
        {"positive step", step_hit(0.5f), 0},
        {"negative step", step_hit(-0.5f), 1},
    };
    for (const Case& c : cases) {
        for (const bool snap : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (snap ? ", snapping" : ""));
            const std::vector<int64_t> onsets = {1000, 25000, 49000, 73000};
            const auto doc = hits_document(96000, onsets, std::vector<HitShape>(onsets.size(), c.shape));
            std::vector<int64_t> expected;
            for (int64_t onset : onsets) expected.push_back(onset - (snap ? c.snapped_back : 0));
            EXPECT_EQ(detect_transient_frames(*doc, 0, 96000, {}, nullptr, {}, EDIT_CHUNK_FRAMES, snap), expected);
            // Chunk seams just before an onset change nothing.
            EXPECT_EQ(detect_transient_frames(*doc, 0, 96000, {}, nullptr, {}, 24999, snap), expected);
        }
    }
}

// A take as a microphone gives it: hits of peak 0.8 over a noise floor of −60 dBFS
// that never falls to digital silence, or over digital silence with `floor` 0.
WaveDocumentPtr take_over_floor(int64_t frames, const std::vector<int64_t>& onsets, float floor) {
    auto doc = hits_document(frames, onsets, std::vector<HitShape>(onsets.size(), sine_hit(1000.0)));
    Block b = doc->read(0, frames);
    uint32_t seed = 12345;
    for (int64_t f = 0; f < frames; ++f) {
        seed = seed * 1664525u + 1013904223u;
        b.at(0, f) += floor * (static_cast<float>(seed >> 8) / static_cast<float>(1u << 23) - 1.0f);
    }
    return test::make_document(std::move(b), kRate);
}

TEST(DetectTransients, EachStartStaysAtItsHitOverANoiseFloorAsOverSilence) {
    // The envelopes find these hits a few frames in; the snap looks back to a crossing
    // at most a few frames before. A start with no silence before it must stay there,
    // not move to the range's first frame.
    constexpr int64_t kNear = 300;
    const std::vector<int64_t> hits = {12000, 36000, 60000, 84000};
    struct Case {
        const char* name;
        float floor;
        int64_t start;
    };
    const std::vector<Case> cases = {
        {"silence, whole file", 0.0f, 0},
        {"silence, from between the first two hits", 0.0f, 24000},
        {"noise floor, whole file", 1e-3f, 0},
        {"noise floor, from between the first two hits", 1e-3f, 24000},
    };
    for (const Case& c : cases) {
        const auto doc = take_over_floor(96000, hits, c.floor);
        std::vector<int64_t> inside;
        std::copy_if(hits.begin(), hits.end(), std::back_inserter(inside), [&](int64_t h) { return h >= c.start; });
        for (const bool snap : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (snap ? ", snapping" : ""));
            const std::vector<int64_t> found =
                detect_transient_frames(*doc, c.start, 96000, {}, nullptr, {}, EDIT_CHUNK_FRAMES, snap);
            ASSERT_EQ(found.size(), inside.size()) << testing::PrintToString(found);
            EXPECT_NE(found.front(), c.start);
            for (size_t k = 0; k < inside.size(); ++k) {
                EXPECT_GT(found[k], inside[k] - kNear) << "hit at " << inside[k];
                EXPECT_LT(found[k], inside[k] + kNear) << "hit at " << inside[k];
            }
        }
    }
}

TEST(DetectTransients, AStartNeverStepsBeforeTheRangeOrTheFramePlacedBeforeIt) {
    const HitShape slow = sine_hit(60.0, -1.0f);
    const auto doc = hits_document(48000, {1000, 25000}, {slow, slow});
    // A range that starts in the silence just before a hit steps its first start back to
    // the hit, and with the snap to the crossing there, still inside the range.
    EXPECT_EQ(detect_transient_frames(*doc, 999, 48000, {}), (std::vector<int64_t>{1000, 25000}));
    EXPECT_EQ(detect_transient_frames(*doc, 999, 48000, {}, nullptr, {}, EDIT_CHUNK_FRAMES, true),
              (std::vector<int64_t>{999, 24999}));
    // One that starts inside the hit's attack has seen no silence before it: the start
    // keeps the frame the envelopes found, tens of frames in, and no crossing lies between
    // the range's first frame and it.
    for (const int64_t start : {int64_t{1000}, int64_t{1003}}) {
        SCOPED_TRACE(start);
        const std::vector<int64_t> found = detect_transient_frames(*doc, start, 48000, {});
        ASSERT_EQ(found.size(), 2u);
        EXPECT_GT(found[0], start);
        EXPECT_LT(found[0], 1000 + 100);
        EXPECT_EQ(found[1], 25000);
        EXPECT_EQ(detect_transient_frames(*doc, start, 48000, {}, nullptr, {}, EDIT_CHUNK_FRAMES, true),
                  (std::vector<int64_t>{found[0], 24999}));
    }
    // A louder step landing on a step still sounding: no silence parts the two, so the
    // second start keeps its detected frame, and the only rising crossing behind it is
    // the first one's marker, which it must not fall back onto.
    const auto stacked = hits_document(12000, {1000, 3000}, {step_hit(0.5f), step_hit(0.8f)});
    const ProcessValues close = {{"min_duration_ms", 10.0}};
    const std::vector<int64_t> detected = detect_transient_frames(*stacked, 0, 12000, close);
    ASSERT_EQ(detected.size(), 2u);
    EXPECT_EQ(detected[0], 1000);
    EXPECT_GE(detected[1], 3000);
    EXPECT_LT(detected[1], 3000 + 48);
    EXPECT_EQ(detect_transient_frames(*stacked, 0, 12000, close, nullptr, {}, EDIT_CHUNK_FRAMES, true), detected);
}

TEST(DetectTransients, EndsStayWhereTheSoundFellWhenStartsStepBack) {
    const auto doc = hits_document(48000, {1000, 25000}, {sine_hit(5000.0, -1.0f), sine_hit(5000.0, -1.0f)});
    const ProcessValues values = {{"mark_ends", true}};
    const auto plain = detect_transient_frames(*doc, 0, 48000, values);
    const auto snapped = detect_transient_frames(*doc, 0, 48000, values, nullptr, {}, EDIT_CHUNK_FRAMES, true);
    ASSERT_EQ(plain.size(), 4u);
    ASSERT_EQ(snapped.size(), 4u);
    EXPECT_EQ(plain[0], 1000);
    EXPECT_EQ(snapped[0], 999);
    EXPECT_GT(plain[1], 1000 + 2000);  // in the decay
    EXPECT_EQ(snapped[1], plain[1]);
    EXPECT_EQ(plain[2], 25000);
    EXPECT_EQ(snapped[2], 24999);
    EXPECT_EQ(snapped[3], plain[3]);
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
