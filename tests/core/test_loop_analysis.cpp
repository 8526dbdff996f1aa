/*
 * Tests three stages of loop analysis: MFCC features per frame, the matrix of distances between
 * frames, and a 2D convolution with mirrored edges that can average along diagonals. Each stage is
 * checked on its own with synthetic signals or small matrices whose results are known. Matrices
 * hold one frame or vector per row, and the helpers here build, compare and extract such rows.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

#include "common/core_constants.h"
#include "helpers_dsp/analysis/convolve2d.h"
#include "helpers_dsp/analysis/distance_matrix.h"
#include "helpers_dsp/analysis/mfcc.h"

namespace pellisar {
namespace {

std::vector<float> loop_analysis_tone(double hz, double rate, int64_t n, double amp = 0.5) {
    std::vector<float> x(static_cast<size_t>(n));
    for (int64_t i = 0; i < n; ++i)
        x[static_cast<size_t>(i)] = static_cast<float>(amp * std::sin(2.0 * std::numbers::pi * hz * static_cast<double>(i) / rate));
    return x;
}

// Distance between row ra of a and row rb of b.
double distance(const MatrixD& a, int64_t ra, const MatrixD& b, int64_t rb) {
    double sum = 0.0;
    for (int64_t k = 0; k < a.cols; ++k) sum += (a.at(ra, k) - b.at(rb, k)) * (a.at(ra, k) - b.at(rb, k));
    return std::sqrt(sum);
}

// The first row fixes the width; later rows must have at least that many values, as they are
// indexed without a check.
MatrixD matrix(const std::vector<std::vector<double>>& rows) {
    MatrixD m(static_cast<int64_t>(rows.size()), rows.empty() ? 0 : static_cast<int64_t>(rows[0].size()));
    for (int64_t r = 0; r < m.rows; ++r)
        for (int64_t c = 0; c < m.cols; ++c) m.at(r, c) = rows[static_cast<size_t>(r)][static_cast<size_t>(c)];
    return m;
}

std::vector<double> loop_analysis_row_of(const MatrixD& m, int64_t r) { return {m.row(r), m.row(r) + m.cols}; }

TEST(Mfcc, OneFramePerHopPositionInsideTheSignal) {
    struct Case {
        int64_t samples, hop, frames;
    };
    // The frame count is the sample count divided by the hop, rounded up: 257 / 256 gives 2 and
    // 3000 / 1024 gives 3. No samples give no rows.
    for (const Case c : {Case{0, 256, 0}, Case{1, 256, 1}, Case{256, 256, 1}, Case{257, 256, 2},
                         Case{1024, 256, 4}, Case{1025, 256, 5}, Case{3000, 1024, 3}}) {
        const MatrixD m = mfcc(std::vector<float>(static_cast<size_t>(c.samples), 0.1f), 48000, c.hop);
        EXPECT_EQ(m.rows, c.frames) << c.samples << " samples, hop " << c.hop;
        // The column count holds even for the result with zero rows.
        EXPECT_EQ(m.cols, FIND_LOOP_N_MFCC);
    }
}

TEST(Mfcc, APureToneIsStableFrameToFrameAndTwoTonesDiffer) {
    const double rate = 48000.0;
    const int64_t n = 24000, hop = 256;
    const MatrixD low = mfcc(loop_analysis_tone(1000.0, rate, n), 48000, hop);
    const MatrixD high = mfcc(loop_analysis_tone(3000.0, rate, n), 48000, hop);
    // Frames whose analysis window lies wholly inside the signal.
    const int64_t first = MFCC_FRAME_LENGTH / 2 / hop, last = low.rows - 1 - MFCC_FRAME_LENGTH / 2 / hop;
    const double between = distance(low, first, high, first);
    // The distance between the two tones is the yardstick for the check below; if it were tiny,
    // the 1 % limit would say nothing about stability.
    ASSERT_GT(between, 10.0);
    double within = 0.0;
    // The largest distance from the first inner frame is kept, so slow drift is caught as well as
    // a jump between neighbours.
    for (int64_t f = first + 1; f <= last; ++f) within = std::max(within, distance(low, first, low, f));
    EXPECT_LT(within, 0.01 * between);
}

TEST(Mfcc, FrameKIsCentredOnSampleKTimesHop) {
    const int64_t hop = 256, burst_at = 20 * hop;
    std::vector<float> x(40 * hop, 0.0f);
    // The burst spans 64 samples around sample 5120, which is 20 · 256. Frames that started at k ·
    // hop instead of being centred there would peak at an earlier index.
    for (int64_t i = -32; i < 32; ++i)
        x[static_cast<size_t>(burst_at + i)] = static_cast<float>(0.5 * std::sin(0.7 * static_cast<double>(i)));
    const MatrixD m = mfcc(x, 48000, hop);
    int64_t loudest = 0;  // coefficient 0 follows the mean band level
    for (int64_t f = 1; f < m.rows; ++f)
        if (m.at(f, 0) > m.at(loudest, 0)) loudest = f;
    EXPECT_EQ(loudest, 20);
}

TEST(Mfcc, NonFiniteSamplesCountAsSilenceAndSilenceIsFinite) {
    // Both inputs are the same silence apart from two broken samples, so their features must match
    // exactly. A NaN that reached the transform would spread over the whole spectrum of its frame.
    std::vector<float> silent(4096, 0.0f);
    std::vector<float> broken = silent;
    broken[100] = std::numeric_limits<float>::quiet_NaN();
    broken[3000] = std::numeric_limits<float>::infinity();
    const MatrixD a = mfcc(silent, 44100, 512);
    const MatrixD b = mfcc(broken, 44100, 512);
    ASSERT_EQ(a.values.size(), b.values.size());
    for (size_t i = 0; i < a.values.size(); ++i) {
        EXPECT_TRUE(std::isfinite(a.values[i]));
        EXPECT_EQ(a.values[i], b.values[i]);
    }
}

TEST(Mfcc, WorksAtLowRatesAndRefusesBadSettings) {
    // At this rate the spectrum ends at 500 Hz, and the features must stay finite even with so
    // little bandwidth.
    const MatrixD m = mfcc(loop_analysis_tone(100.0, 1000.0, 4000), 1000, 256);
    for (double v : m.values) EXPECT_TRUE(std::isfinite(v));
    // A zero sample rate, a zero hop and a zero fourth argument are each rejected with an
    // exception, even though the signal itself is valid.
    EXPECT_THROW(mfcc(std::vector<float>(10), 0, 256), std::invalid_argument);
    EXPECT_THROW(mfcc(std::vector<float>(10), 48000, 0), std::invalid_argument);
    EXPECT_THROW(mfcc(std::vector<float>(10), 48000, 256, 0), std::invalid_argument);
}

TEST(DistanceMatrix, EuclideanDistancesOfKnownVectors) {
    const MatrixD d = distance_matrix(matrix({{0, 0}, {3, 4}, {6, 8}, {3, -4}}));
    // The entry 8 is the distance from (3, 4) to (3, −4), and √153 comes from (6, 8) and (3, −4):
    // 3² + 12² = 153. The matrix is symmetric with a zero diagonal.
    const std::vector<std::vector<double>> expected = {{0, 5, 10, 5}, {5, 0, 5, 8}, {10, 5, 0, std::sqrt(153.0)},
                                                       {5, 8, std::sqrt(153.0), 0}};
    ASSERT_EQ(d.rows, 4);
    ASSERT_EQ(d.cols, 4);
    for (int64_t i = 0; i < 4; ++i)
        for (int64_t j = 0; j < 4; ++j)
            EXPECT_DOUBLE_EQ(d.at(i, j), expected[static_cast<size_t>(i)][static_cast<size_t>(j)]) << i << "," << j;
    EXPECT_TRUE(distance_matrix(MatrixD()).empty());
}

TEST(Convolve2dSame, AnImpulseComesOutAsTheKernelCentredOnIt) {
    // The kernel is not square and its values all differ, so a flipped or transposed result cannot
    // pass.
    const MatrixD kernel = matrix({{1, 2, 3, 4, 5}, {6, 7, 8, 9, 10}, {11, 12, 13, 14, 15}});
    MatrixD x(9, 9);
    // The impulse sits far enough from the edges that mirroring plays no part in this test.
    x.at(4, 4) = 1.0;
    const MatrixD out = convolve2d_same_symmetric(x, kernel);
    ASSERT_EQ(out.rows, 9);
    ASSERT_EQ(out.cols, 9);
    for (int64_t i = 0; i < 9; ++i)
        for (int64_t j = 0; j < 9; ++j) {
            // For output cell (3, 2) this gives a = 0 and b = 0, so the first kernel value, 1,
            // must appear there. The kernel comes out unflipped, as convolution requires;
            // correlation would turn it round.
            const int64_t a = i - 4 + 1, b = j - 4 + 2;  // kernel centre (1, 2) on the impulse
            const bool inside = a >= 0 && a < 3 && b >= 0 && b < 5;
            EXPECT_EQ(out.at(i, j), inside ? kernel.at(a, b) : 0.0) << i << "," << j;
        }
}

TEST(Convolve2dSame, IndicesOutsideAreMirroredWithTheEdgeRepeated) {
    // A one-tap kernel at column b of seven reads x[j + 3 − b].
    struct Case {
        std::vector<double> x;
        int64_t tap;
        std::vector<double> expected;
    };
    const std::vector<double> ramp = {1, 2, 3, 4, 5};
    // On the axis of two samples the mirrored pattern repeats every four indices. Tap 6 reads
    // index −3 for j = 0, which folds to 1, and index −2 for j = 1, which also folds to 1, hence
    // {2, 2}.
    for (const Case& c : {Case{ramp, 6, {3, 2, 1, 1, 2}},  // −3 reads 2, −2 reads 1, −1 reads 0
                          Case{ramp, 0, {4, 5, 5, 4, 3}},  // 5 reads 4, 6 reads 3, 7 reads 2
                          Case{ramp, 3, ramp},
                          Case{{1, 2}, 6, {2, 2}},         // reflections repeat past a short axis
                          Case{{1, 2}, 0, {1, 1}}}) {
        MatrixD kernel(1, 7);
        // A single tap of 1 copies one input sample per output, so the results can be compared
        // exactly.
        kernel.at(0, c.tap) = 1.0;
        const MatrixD row_out = convolve2d_same_symmetric(matrix({c.x}), kernel);
        EXPECT_EQ(loop_analysis_row_of(row_out, 0), c.expected) << "tap " << c.tap;
        // The same rule holds down the rows.
        MatrixD column(static_cast<int64_t>(c.x.size()), 1), column_kernel(7, 1);
        // The same samples are laid out as one column and filtered with a 7 × 1 kernel, so both
        // axes must fold indices alike.
        for (size_t i = 0; i < c.x.size(); ++i) column.at(static_cast<int64_t>(i), 0) = c.x[i];
        column_kernel.at(c.tap, 0) = 1.0;
        const MatrixD col_out = convolve2d_same_symmetric(column, column_kernel);
        for (size_t i = 0; i < c.x.size(); ++i) EXPECT_EQ(col_out.at(static_cast<int64_t>(i), 0), c.expected[i]);
    }
}

TEST(Convolve2dSame, TheDiagonalMeanAveragesSevenDiagonalNeighbours) {
    MatrixD x(4, 4);
    for (int64_t i = 0; i < 4; ++i)
        for (int64_t j = 0; j < 4; ++j) x.at(i, j) = static_cast<double>(1 << (i * 4 + j));
    // The cells are distinct powers of two, so reading a wrong neighbour changes the sum, and the
    // largest, 2^15, keeps the sums exact in double.
    const MatrixD s = convolve2d_same_symmetric(x, diagonal_mean_kernel(FIND_LOOP_SMOOTH_KERNEL));
    // (0, 0): offsets −3 … 3 read (2,2) (1,1) (0,0) (0,0) (1,1) (2,2) (3,3).
    EXPECT_DOUBLE_EQ(s.at(0, 0), (2 * x.at(2, 2) + 2 * x.at(1, 1) + 2 * x.at(0, 0) + x.at(3, 3)) / 7.0);
    // (0, 3): rows read 2 1 0 0 1 2 3, columns 0 1 2 3 3 2 1.
    EXPECT_DOUBLE_EQ(s.at(0, 3),
                     (x.at(2, 0) + x.at(1, 1) + x.at(0, 2) + x.at(0, 3) + x.at(1, 3) + x.at(2, 2) + x.at(3, 1)) / 7.0);
}

}  // namespace
}  // namespace pellisar
