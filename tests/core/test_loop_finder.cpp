#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "common/core_constants.h"
#include "helpers_dsp/loop_finder.h"
#include "helpers_dsp/rising_zero_crossing.h"

namespace pellisar {
namespace {

constexpr int64_t PERIOD = 4096;  // envelope period of the periodic fixture, in frames

// A 500 Hz tone at 8 kHz (16 frames a cycle, exact zeros at multiples of 16) under an
// envelope that repeats every PERIOD frames; computed from the frame modulo PERIOD,
// so every period holds the same samples.
float periodic_sample(int64_t frame) {
    const int64_t p = frame % PERIOD;
    const double envelope = 0.3 + 0.7 * (0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * static_cast<double>(p) / PERIOD));
    return static_cast<float>(envelope * std::sin(2.0 * std::numbers::pi * static_cast<double>(p % 16) / 16.0));
}

// A read function that synthesises `sample` on demand (on every channel), so a long
// range costs nothing until it is read, and records what it was asked for.
struct LazyReader {
    explicit LazyReader(float (*fn)(int64_t), int channel_count = 1) : sample(fn), channels(channel_count) {}

    float (*sample)(int64_t frame);
    int channels;
    std::vector<std::pair<int64_t, int64_t>> reads;

    FrameReadFn fn() {
        return [this](int64_t start, int64_t end) {
            reads.emplace_back(start, end);
            Block b(channels, end - start);
            for (int64_t f = start; f < end; ++f)
                for (int c = 0; c < channels; ++c) b.at(c, f - start) = sample(f);
            return b;
        };
    }
};

float quiet_noise(int64_t frame) {
    uint64_t h = static_cast<uint64_t>(frame) * 0x9E3779B97F4A7C15ull;
    h ^= h >> 29;
    return static_cast<float>(static_cast<double>(h % 2001) / 1000.0 - 1.0) * 0.1f;
}

FindLoopOptions options_with(double start_pct, double tail_pct, double min_ms, std::string quality = "High") {
    FindLoopOptions o;
    o.ignore_start_pct = start_pct;
    o.ignore_tail_pct = tail_pct;
    o.min_loop_ms = min_ms;
    o.quality = std::move(quality);
    return o;
}

template <class Fn>
std::string loop_error_of(Fn&& fn) {
    try {
        fn();
    } catch (const LoopSearchError& e) {
        return e.what();
    }
    return "no LoopSearchError";
}

TEST(MaxSsmFrames, TheLargestFrameCountWhoseTwoMatricesFit) {
    const std::vector<std::pair<int64_t, int64_t>> cases = {
        {FIND_LOOP_SSM_BUDGET_BYTES, 4096}, {0, 2}, {-5, 2}, {16, 2}, {16 * 9, 3}, {16 * 100 - 1, 9}, {16 * 100, 10},
        {2 * 4097 * 4097 * 8 - 1, 4096}, {2 * 4097 * 4097 * 8, 4097}};
    for (const auto& [budget, frames] : cases) EXPECT_EQ(max_ssm_frames(budget), frames) << budget;
}

TEST(FindLoopHop, EachQualityHasItsHopAndAnyOtherTextTheDefaultOne) {
    const std::vector<std::pair<std::string, int64_t>> cases = {
        {"Fast", 1024}, {"Normal", 512}, {"High", 256}, {"Ultra", 256}, {"fast", 256}, {"", 256}};
    for (const auto& [quality, hop] : cases) EXPECT_EQ(find_loop_hop(quality), hop) << quality;
}

TEST(LoopSearchWindow, WindowArithmetic) {
    struct Case {
        int64_t frames;
        FindLoopOptions options;
        int64_t start, end, hop, min_frames;
        bool trimmed;
    };
    const int64_t ten_minutes = 10 * 60 * 48000;
    const std::vector<Case> cases = {
        // One second at 48 kHz with the defaults: 24,000 frames at least, j > i + 93.
        {48000, FindLoopOptions{}, 9600, 38400, 256, 24000, false},
        // Ten minutes keep the last window that fits before the 80 % mark.
        {ten_minutes, FindLoopOptions{}, 23040000 - 1048576, 23040000, 256, 24000, true},
        {ten_minutes, options_with(20, 80, 500, "Normal"), 23040000 - 2097152, 23040000, 512, 24000, true},
        {ten_minutes, options_with(20, 80, 500, "Fast"), 23040000 - 4194304, 23040000, 1024, 24000, true},
        {ten_minutes, options_with(20, 80, 500, "Extreme"), 23040000 - 1048576, 23040000, 256, 24000, true},
        // Percentages outside 0 … 100 stay inside the range.
        {1000, options_with(-10, 150, 0), 0, 1000, 256, 0, false},
        {1001, options_with(10, 90, 0.9), 100, 900, 256, 43, false},  // whole parts
        {48000, options_with(0, 100, -20), 0, 48000, 256, 0, false},
    };
    for (const Case& c : cases) {
        const LoopSearchWindow w = loop_search_window(c.frames, 48000, c.options);
        EXPECT_EQ(w.start, c.start) << c.frames << " " << c.options.quality;
        EXPECT_EQ(w.end, c.end);
        EXPECT_EQ(w.hop, c.hop);
        EXPECT_EQ(w.min_frames, c.min_frames);
        EXPECT_EQ(w.trimmed, c.trimmed);
    }
    EXPECT_EQ(loop_search_window(48000, 48000, {}).min_frames / 256, 93);
}

TEST(LoopSearchWindow, AWindowNotLongerThanTheMinimumLoopIsRefused) {
    const std::string message = "the search range is shorter than the minimum loop";
    // 28,800 frames searched for a loop of 28,800.
    EXPECT_EQ(loop_error_of([] { loop_search_window(48000, 48000, options_with(20, 80, 600)); }), message);
    EXPECT_EQ(loop_error_of([] { loop_search_window(48000, 48000, options_with(80, 20, 0)); }), message);
    EXPECT_EQ(loop_error_of([] { loop_search_window(0, 48000, options_with(0, 100, 0)); }), message);
    // The budget shortens the window first: 2 frames of hop 256 cannot hold 600 frames.
    FindLoopOptions tiny = options_with(0, 100, 12.5);
    tiny.budget_bytes = 0;
    EXPECT_EQ(loop_error_of([&] { loop_search_window(48000, 48000, tiny); }), message);
    // A read is never made for a refused search.
    LazyReader reader(quiet_noise);
    EXPECT_THROW(find_loop_points(reader.fn(), 48000, 48000, options_with(20, 80, 600)), LoopSearchError);
    EXPECT_TRUE(reader.reads.empty());
}

TEST(LoopSearchWindow, NonFiniteSettingsAndRatesBelowOneAreBadInput) {
    EXPECT_THROW(loop_search_window(48000, 48000, options_with(NAN, 80, 500)), std::invalid_argument);
    EXPECT_THROW(loop_search_window(48000, 48000, options_with(20, INFINITY, 500)), std::invalid_argument);
    EXPECT_THROW(loop_search_window(48000, 48000, options_with(20, 80, NAN)), std::invalid_argument);
    EXPECT_THROW(loop_search_window(48000, 0, {}), std::invalid_argument);
}

struct SnapCase {
    std::vector<float> signal;
    int64_t index;
    int64_t search;
    int64_t expected;
};

class SnapRisingZeroCrossing : public ::testing::TestWithParam<SnapCase> {};

TEST_P(SnapRisingZeroCrossing, FindsTheNearestNegativeToPositiveCrossing) {
    const SnapCase& c = GetParam();
    EXPECT_EQ(snap_rising_zero_crossing(c.signal, c.index, c.search), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SnapRisingZeroCrossing,
    ::testing::Values(SnapCase{{0.5f, 0.4f, 0.3f, 0.2f}, 2, 1000, 2},            // no crossing: unchanged
                      SnapCase{{0.5f, -0.5f, -0.5f, 0.5f}, 0, 1000, 3},          // a falling crossing does not count
                      SnapCase{{-1, 1, 1, -1, 1}, 2, 1000, 4},                   // k = 0 and k = 3: 3 is nearer 2
                      SnapCase{{-1, 1, -1, 1, 1}, 1, 1000, 1},                   // k = 0 and k = 2 tie: the earlier
                      SnapCase{{0.3f, -0.1f, 0.0f, 0.2f}, 3, 1000, 2},           // −0.1 to exactly 0, index of the 0
                      SnapCase{{-1, -1, -1, -1, -1, 1}, 0, 4, 0},                // the 1 lies beyond the search
                      SnapCase{{-1, -1, -1, -1, -1, 1}, 0, 5, 5},                // … just inside it
                      SnapCase{{-1, 1, 1, 1}, 50, 1000, 1},                      // index clamped to the signal first
                      SnapCase{{1, 1, 1, 1}, -7, 1000, 0},
                      SnapCase{{-1, 1, 1, 1}, 2, 0, 2},                          // search 0: one sample to look at
                      SnapCase{{0.5f}, 0, 1000, 0},
                      SnapCase{{}, 9, 1000, 9}));

TEST(SnappedLoop, BothEndsSnapAndTheLoopMustStayLongEnough) {
    // Rising crossings complete at 10 (k = 9) and at 91 (k = 90).
    std::vector<float> x(200, 0.5f);
    x[9] = -0.5f;
    x[90] = -0.5f;
    EXPECT_EQ(snapped_loop(x, 0, 100, 50), (std::pair<int64_t, int64_t>{10, 91}));
    EXPECT_EQ(loop_error_of([&] { snapped_loop(x, 0, 100, 82); }),
              "the detected loop is shorter than the minimum loop after snapping to zero crossings");
    EXPECT_EQ(loop_error_of([&] { snapped_loop(x, 0, 10, 0); }),
              "the detected loop collapsed after snapping to zero crossings");
    EXPECT_EQ(loop_error_of([&] { snapped_loop(x, 95, 40, 0); }),
              "the detected loop collapsed after snapping to zero crossings");
}

TEST(FindLoopPoints, APeriodicSignalLoopsOverWholePeriodsAndTheOffsetIsAdded) {
    const int64_t frames = 6 * PERIOD, offset = 1000000;
    LazyReader reader(periodic_sample, 2);
    FindLoopOptions o = options_with(0, 100, 300);  // 2,400 frames at 8 kHz
    o.offset = offset;
    const FoundLoop loop = find_loop_points(reader.fn(), frames, 8000, o);
    EXPECT_GE(loop.start, offset);
    EXPECT_LE(loop.end, offset + frames);
    EXPECT_GE(loop.end - loop.start, 2400);
    EXPECT_EQ((loop.end - loop.start) % PERIOD, 0) << loop.start << " .. " << loop.end;
    EXPECT_FALSE(loop.info.trimmed);
    EXPECT_EQ(loop.info.window, frames);
    EXPECT_EQ(loop.info.hop, 256);
    EXPECT_EQ(reader.reads, (std::vector<std::pair<int64_t, int64_t>>{{0, frames}}));
}

TEST(FindLoopPoints, ALongRangeIsReadOnceOverTheTrimmedWindowOnly) {
    // Ten minutes at 48 kHz, synthesised lazily, with a budget of 64 frames: the window
    // is the last 64 × 256 frames before the 80 % mark.
    const int64_t frames = 10 * 60 * 48000, end = 23040000, window = 64 * 256;
    LazyReader reader(quiet_noise);
    FindLoopOptions o = options_with(20, 80, 50);
    o.budget_bytes = 2 * 64 * 64 * 8;
    const FoundLoop loop = find_loop_points(reader.fn(), frames, 48000, o);
    EXPECT_EQ(reader.reads, (std::vector<std::pair<int64_t, int64_t>>{{end - window, end}}));
    EXPECT_TRUE(loop.info.trimmed);
    EXPECT_EQ(loop.info.window, window);
    EXPECT_GE(loop.start, end - window);
    EXPECT_LE(loop.end, end);
    EXPECT_GE(loop.end - loop.start, 2400);
}

TEST(FindLoopPoints, EachRefusalCarriesItsMessage) {
    LazyReader reader(quiet_noise);
    // 1,000 frames at hop 1024 make one analysis frame.
    EXPECT_EQ(loop_error_of([&] { find_loop_points(reader.fn(), 1000, 48000, options_with(0, 100, 0, "Fast")); }),
              "the search range is too short to analyse");
    // 2,049 frames make three frames at hop 1024, and 2,048 ms at 1 kHz keep every pair
    // closer than j > i + 2.
    EXPECT_EQ(loop_error_of([&] { find_loop_points(reader.fn(), 2049, 1000, options_with(0, 100, 2048.7, "Fast")); }),
              "no loop of at least 2048 ms fits in the search range");
}

TEST(FindLoopPoints, ReadErrorsPropagateUnchanged) {
    const FrameReadFn failing = [](int64_t, int64_t) -> Block { throw std::runtime_error("read failed"); };
    EXPECT_THROW(
        {
            try {
                find_loop_points(failing, 48000, 48000);
            } catch (const std::runtime_error& e) {
                EXPECT_STREQ(e.what(), "read failed");
                throw;
            }
        },
        std::runtime_error);
}

TEST(FindLoopPoints, ReportsFixedProgressPointsAndStopsAtEachCancelCheck) {
    const int64_t frames = 6 * PERIOD;
    const auto run = [&](double cancel_at, std::vector<double>& seen) {
        CancelToken token;
        LazyReader reader(periodic_sample);
        FindLoopOptions o = options_with(0, 100, 300);
        o.token = &token;
        o.progress = [&](double f) {
            seen.push_back(f);
            if (f == cancel_at) token.cancel();
        };
        find_loop_points(reader.fn(), frames, 8000, o);
    };
    std::vector<double> all;
    run(-1.0, all);
    EXPECT_EQ(all, (std::vector<double>{0.05, 0.2, 0.5, 0.85, 1.0}));
    // A cancel seen at the check after the read, the coefficients or the smoothing.
    for (const auto& [cancel_at, last] : {std::pair{0.05, 0.05}, std::pair{0.2, 0.2}, std::pair{0.5, 0.5}}) {
        std::vector<double> seen;
        try {
            run(cancel_at, seen);
            ADD_FAILURE() << "not cancelled at " << cancel_at;
        } catch (const Cancelled& e) {
            EXPECT_STREQ(e.what(), "Find Loop");
        }
        EXPECT_EQ(seen.back(), last);
    }
}

TEST(FindLoopPoints, TheAnalysisIsAvailable) {
    EXPECT_TRUE(HAS_MIR);
    EXPECT_EQ(MIR_IMPORT_ERROR, "");
}

}  // namespace
}  // namespace pellisar
