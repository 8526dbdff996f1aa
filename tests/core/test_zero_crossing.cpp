/*
 * Checks the search that moves a frame to the nearest zero crossing, both over a block in memory
 * and through a read function that fetches a range around the frame. Small hand-made signals
 * become blocks, and a recording reader serves ranges of them, so a test can assert the frame
 * found as well as what was read to find it. A crossing belongs to the later frame of the pair
 * whose signs differ, so the search needs a frame's predecessor to see it. With no candidate in
 * reach the frame comes back as it was, limited to the signal's ends.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <utility>
#include <vector>

#include "helpers_dsp/zero_crossing.h"

using namespace pellisar;

namespace {

Block zero_crossing_mono(const std::vector<float>& x) {
    Block b(1, static_cast<int64_t>(x.size()));
    std::copy(x.begin(), x.end(), b.row(0));
    return b;
}

// A read function over `doc` that records every range it is asked for.
struct RecordingReader {
    // Borrowed: the block has to outlive the reader.
    const Block* doc;
    std::vector<std::pair<int64_t, int64_t>> reads;

    // The returned function captures `this`, so the reader must stay alive and in place while the
    // function is in use, and its calls all add to the same `reads`.
    FrameReadFn fn() {
        return [this](int64_t start, int64_t end) {
            reads.emplace_back(start, end);
            // Ranges are half-open but `sub` takes a length: {2, 11} serves nine frames from frame
            // 2.
            return Block::copy_of(doc->view().sub(start, end - start));
        };
    }
};

}  // namespace

struct CrossingCase {
    std::vector<float> signal;
    int64_t frame;
    // Reach in frames on either side of `frame`; a crossing ahead at exactly this distance still
    // counts, as frame 4 does from frame 1 with a window of 3.
    int64_t window;
    int64_t expected;
};

class FindZeroCrossing : public ::testing::TestWithParam<CrossingCase> {};

TEST_P(FindZeroCrossing, ReturnsTheNearestCandidate) {
    const CrossingCase& c = GetParam();
    EXPECT_EQ(find_zero_crossing(zero_crossing_mono(c.signal), c.frame, c.window), c.expected);
}

// The sign changes at frames 2 and 4; valid positions run from 0 to 6, the end included.
const std::vector<float> SQUARE = {1, 1, -1, -1, 1, 1};

// In the exact-zero cases both the zero frame 2 and frame 3 after it are candidates, so frame 1
// moves to 2 and frame 4 moves to 3.
INSTANTIATE_TEST_SUITE_P(
    Cases, FindZeroCrossing,
    ::testing::Values(CrossingCase{SQUARE, 3, 4096, 2},   // 2 and 4 equally near: the earlier
                      CrossingCase{SQUARE, 4, 4096, 4}, CrossingCase{SQUARE, 1, 4096, 2},
                      CrossingCase{SQUARE, 5, 4096, 4},
                      CrossingCase{SQUARE, 0, 4096, 0},    // the ends come back unchanged
                      CrossingCase{SQUARE, 6, 4096, 6}, CrossingCase{SQUARE, -7, 4096, 0},
                      CrossingCase{SQUARE, 60, 4096, 6},
                      CrossingCase{{0.5f, 0.5f, 0.5f, 0.5f}, 2, 4096, 2},  // constant: no candidate
                      CrossingCase{{0.5f, 0.5f, 0.0f, 0.5f, 0.5f}, 1, 4096, 2},  // an exact zero
                      CrossingCase{{0.5f, 0.5f, 0.0f, 0.5f, 0.5f}, 4, 4096, 3},  // ... on either side
                      CrossingCase{{1, 1, 1, 1, 1, -1, 1}, 1, 2, 1},  // crossing outside the window
                      CrossingCase{{1, 1, 1, 1, -1, 1, 1}, 1, 3, 4}));

TEST(FindZeroCrossing, SearchesTheMeanOfTheChannels) {
    // Each channel changes sign at frame 2, but their mean only at frame 4.
    Block b(2, 6);
    // The means are 0.25, 0.2 and -0.25 for the three pairs of frames. Starting from frame 3, a
    // search by channel would meet 2 and 4 at equal distance and return the earlier, 2.
    const float left[] = {1.0f, 1.0f, -0.2f, -0.2f, -1.0f, -1.0f};
    const float right[] = {-0.5f, -0.5f, 0.6f, 0.6f, 0.5f, 0.5f};
    std::copy(std::begin(left), std::end(left), b.row(0));
    std::copy(std::begin(right), std::end(right), b.row(1));
    EXPECT_EQ(find_zero_crossing(b, 3), 4);
}

TEST(FindZeroCrossing, AWindowWiderThanTheBlockSearchesItAll) {
    const std::vector<float> x = {1, 1, 1, 1, 1, 1, 1, -1};
    // With the largest window, a plain `frame + window` would overflow; the range has to be
    // limited to the block.
    EXPECT_EQ(find_zero_crossing(zero_crossing_mono(x), 1, std::numeric_limits<int64_t>::max()), 7);
    const Block doc = zero_crossing_mono(x);
    RecordingReader reader{&doc, {}};
    EXPECT_EQ(find_zero_crossing_read(reader.fn(), 8, 1, std::numeric_limits<int64_t>::max()), 7);
    EXPECT_EQ(reader.reads, (std::vector<std::pair<int64_t, int64_t>>{{0, 8}}));
}

TEST(FindZeroCrossing, NanSamplesAreNoCrossing) {
    // Neither the NaN at frame 2 nor frame 3 after it is a candidate, so the search goes on to the
    // sign change at 5.
    EXPECT_EQ(find_zero_crossing(zero_crossing_mono({1, 1, std::nanf(""), 1, 1, -1}), 2), 5);
}

TEST(FindZeroCrossingRead, ReadsOnlyTheWindowAroundTheFrame) {
    // A sine of period 1000 over a long document: crossings every 500 frames.
    const int64_t n = 200000;
    Block doc(2, n);
    for (int64_t f = 0; f < n; ++f) {
        // The half-frame offset keeps samples off exact zero, so the sign changes fall cleanly at
        // multiples of 500.
        const auto v = static_cast<float>(std::sin(2.0 * std::numbers::pi * (static_cast<double>(f) + 0.5) / 1000.0));
        doc.at(0, f) = v;
        doc.at(1, f) = v;
    }
    RecordingReader reader{&doc, {}};
    // Frame 100500 is 80 away and 100000 is 420 away. The find sits at index 4176 of the block
    // read from 96324, so the result must be shifted back to document frames.
    EXPECT_EQ(find_zero_crossing_read(reader.fn(), n, 100420, 4096), 100500);
    ASSERT_EQ(reader.reads.size(), 1u);
    // The end is exclusive, hence window + 1: 8193 frames with the start frame in the middle.
    EXPECT_EQ(reader.reads[0], (std::pair<int64_t, int64_t>{100420 - 4096, 100420 + 4097}));
    EXPECT_EQ(find_zero_crossing_read(reader.fn(), n, 100420, 4096), find_zero_crossing(doc, 100420));

    reader.reads.clear();
    EXPECT_EQ(find_zero_crossing_read(reader.fn(), n, 30, 100), 30);  // no crossing within reach
    // The start is limited to 0 instead of -70; the end is 30 + 100 + 1.
    EXPECT_EQ(reader.reads[0], (std::pair<int64_t, int64_t>{0, 131}));
    EXPECT_EQ(find_zero_crossing_read(reader.fn(), n, n - 10, 100), n - 10);
    EXPECT_EQ(reader.reads.back(), (std::pair<int64_t, int64_t>{n - 110, n}));
}

TEST(FindZeroCrossingRead, EndsAndShortReadsComeBackUnchanged) {
    const Block doc = zero_crossing_mono({1, -1, 1, -1, 1, -1, 1, -1, 1, -1});
    RecordingReader reader{&doc, {}};
    EXPECT_EQ(find_zero_crossing_read(reader.fn(), 10, 10), 10);
    EXPECT_EQ(find_zero_crossing_read(reader.fn(), 10, 0), 0);
    EXPECT_EQ(find_zero_crossing_read(reader.fn(), 10, 25), 10);
    EXPECT_EQ(find_zero_crossing_read(reader.fn(), 10, -3), 0);
    // Frames at or beyond either end are settled without calling the reader.
    EXPECT_TRUE(reader.reads.empty());

    // Ignores the range asked for; a single frame has no neighbour to compare with.
    const FrameReadFn one_frame = [](int64_t, int64_t) { return Block::zeros(1, 1); };
    EXPECT_EQ(find_zero_crossing_read(one_frame, 10, 5), 5);
    EXPECT_EQ(find_zero_crossing_read(reader.fn(), 10, 4, 0), 4);  // a window of one frame
}

TEST(FindZeroCrossingRead, SeesOnlyCrossingsWithinTheWindow) {
    // The sign changes between frames 2 and 3: frame 3 is a candidate only when the
    // read includes frame 2.
    const Block doc = zero_crossing_mono({1, 1, 1, -1, -1, -1, -1, -1, -1, -1, -1});
    RecordingReader reader{&doc, {}};
    // Window 3 reads from frame 3 itself, so its change from frame 2 goes unseen; window 4 starts
    // the read at 2.
    EXPECT_EQ(find_zero_crossing_read(reader.fn(), 11, 6, 3), 6);
    EXPECT_EQ(find_zero_crossing_read(reader.fn(), 11, 6, 4), 3);
    EXPECT_EQ(reader.reads, (std::vector<std::pair<int64_t, int64_t>>{{3, 10}, {2, 11}}));
}

TEST(FindZeroCrossingRead, AShortReadCannotMoveTheFrame) {
    // A reader that returns fewer frames than asked: the frame falls at or past the
    // block's end and comes back unchanged.
    const Block doc = zero_crossing_mono({1, -1, 1, -1, 1, -1, 1, -1, 1, -1, 1});
    // Asked for 3 to 10, it returns frames 3 to 5, leaving frame 6 at index 3, just past the
    // block, although 4 and 5 are crossings.
    const FrameReadFn truncated = [&](int64_t start, int64_t) { return Block::copy_of(doc.view().sub(start, 3)); };
    EXPECT_EQ(find_zero_crossing_read(truncated, 11, 6, 3), 6);
}
