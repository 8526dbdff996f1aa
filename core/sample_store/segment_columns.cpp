/*
 * Computes the minimum and maximum drawn in each waveform column for a stretch of a segment list.
 * The stretch is split into pieces, and each piece picks its own source: pyramid buckets when a
 * column is at least one base bucket wide, samples otherwise. Both paths fold their values into
 * the same output through spread_items, so pieces that share a column merge there. Columns start
 * at opposite infinities, and those still infinite at the end become 0.
 */
#include "sample_store/segment_columns.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

#include "helpers_dsp/channel_routing.h"
#include "sample_store/gain.h"
#include "sample_store/peak_pyramid.h"

namespace pellisar {
namespace {

// Frames read at a time when a piece is drawn from its samples.
constexpr int64_t SAMPLE_DRAW_CHUNK_FRAMES = 65536;
constexpr float FLOAT_INF = std::numeric_limits<float>::infinity();

// Accumulates items [i0, i0 + count) of a piece's n items into its `cols` columns
// (`cmin`/`cmax` point at the piece's first column). With n ≥ cols column k takes
// items [⌊k·n/cols⌋, ⌊(k+1)·n/cols⌋); with fewer items column k repeats item
// min(⌊k·n/cols⌋, n − 1), and all n items must be given at once.
void spread_items(const float* lo, const float* hi, int64_t i0, int64_t count, int64_t n, int64_t cols,
                  float* cmin, float* cmax) {
    // The last column's end is reported as the largest integer, so the advance loop below can
    // never step past the final column.
    if (n >= cols) {
        const auto column_start = [&](int64_t k) {
            return k >= cols ? std::numeric_limits<int64_t>::max() : (k * n) / cols;
        };
        // The column that holds item i0, found without scanning. With 10 items over 4 columns the
        // columns start at 0, 2, 5 and 7; i0 = 5 gives (6·4 − 1)/10 = 2, and i0 = 4 gives 19/10 =
        // 1.
        int64_t k = ((i0 + 1) * cols - 1) / n;
        int64_t next = column_start(k + 1);
        for (int64_t j = 0; j < count; ++j) {
            while (i0 + j >= next) next = column_start(++k + 1);
            cmin[k] = std::min(cmin[k], lo[j]);
            cmax[k] = std::max(cmax[k], hi[j]);
        }
        return;
    }
    // Three items over five columns are drawn as 0, 0, 1, 1, 2. This branch ignores i0 and count,
    // hence the need for the whole piece in one call.
    for (int64_t k = 0; k < cols; ++k) {
        const int64_t i = std::min((k * n) / cols, n - 1);
        cmin[k] = std::min(cmin[k], lo[i]);
        cmax[k] = std::max(cmax[k], hi[i]);
    }
}

// The store channels that list channel c draws from, as convert_channels lays them out.
std::pair<int64_t, int64_t> source_rows(int64_t c, int64_t list_channels, int64_t store_channels) {
    // A mono list draws from all store rows. Otherwise the row is capped at the last one, so
    // channel 1 of a stereo list over a mono store takes row 0.
    if (store_channels == list_channels) return {c, c + 1};
    if (list_channels == 1) return {0, store_channels};
    return {std::min(c, store_channels - 1), std::min(c, store_channels - 1) + 1};
}

// Half-open range of output columns; columns_of keeps it at least one column wide, so even a very
// short piece is visible.
struct ColumnSpan {
    int64_t c0 = 0;
    int64_t c1 = 0;
};

}  // namespace

ColumnMinMax column_minmax(const SegmentList& list, int64_t start, int64_t end, int64_t n_cols) {
    const int channels = list.channels();
    start = std::max<int64_t>(start, 0);
    end = std::min(end, list.frames());
    n_cols = std::max<int64_t>(n_cols, 1);
    ColumnMinMax out{Block::zeros(channels, n_cols), Block::zeros(channels, n_cols)};
    if (end <= start) return out;
    out.mins.fill(FLOAT_INF);
    out.maxs.fill(-FLOAT_INF);
    const double fpc = static_cast<double>(end - start) / static_cast<double>(n_cols);

    // Rounds outward: at 100 frames per column, a piece covering frames 250 to 430 of the stretch
    // gets columns 2, 3 and 4. A piece that follows at 430 also starts in column 4, which is why
    // values are accumulated and not assigned.
    const auto columns_of = [&](int64_t a, int64_t b) {
        ColumnSpan span;
        span.c0 = std::clamp<int64_t>(static_cast<int64_t>(std::floor(static_cast<double>(a - start) / fpc)), 0,
                                      n_cols - 1);
        const auto up = static_cast<int64_t>(std::ceil(static_cast<double>(b - start) / fpc));
        span.c1 = std::min(n_cols, std::max(span.c0 + 1, up));
        return span;
    };

    const auto draw_from_pyramid = [&](int64_t a, int64_t b, const Segment& s, int64_t skip,
                                       const PeakPyramid& pyramid) {
        // Read once per piece, partial flag before the covered count (publication order).
        const bool partial = pyramid.is_partial();
        const int64_t covered = partial ? pyramid.covered_frames() : 0;
        const std::optional<PeakLevel> level = pyramid.level_for(fpc);
        if (!level || level->columns() <= 0) return;
        const int64_t st = s.store_start(skip, b - a);
        if (partial) {
            const int64_t avail = std::min(b - a, covered - st);
            if (avail <= 0) return;
            if (avail < b - a) {
                // The scanned frames are the lowest store frames, which a reversed piece shows
                // last, so its document start moves instead of its end. With 600 of 1000 frames
                // covered, a reversed piece draws only its last 600. st stays right in both cases.
                if (s.reversed) a = b - avail;
                else b = a + avail;
            }
        }
        const ColumnSpan span = columns_of(a, b);
        const int64_t bucket = level->bucket;
        // Buckets are taken whole, rounded outward: 1000 frames from store frame 300 with
        // 256-frame buckets use buckets 1 to 5. The edge buckets may include a few frames outside
        // the piece.
        const int64_t lo_col = st / bucket;
        const int64_t hi_col = std::min(level->columns(), (st + (b - a) + bucket - 1) / bucket);
        const int64_t n = hi_col - lo_col;
        if (n <= 0) return;
        const int64_t store_rows = level->mins.channels;
        const ChannelFactors g = gain_factor(s.gain, store_rows);
        const ChannelFactors d = bias_factor(s.bias, store_rows);
        std::vector<float> lo(static_cast<size_t>(n)), hi(static_cast<size_t>(n));
        for (int64_t c = 0; c < channels; ++c) {
            const auto [r0, r1] = source_rows(c, channels, store_rows);
            for (int64_t j = 0; j < n; ++j) {
                const int64_t col = s.reversed ? hi_col - 1 - j : lo_col + j;
                float mn = FLOAT_INF, mx = -FLOAT_INF;
                for (int64_t r = r0; r < r1; ++r) {
                    // Both scaled ends go into both extremes because a negative factor swaps them:
                    // −0.2 and 0.8 times −1 become 0.2 and −0.8.
                    const float x0 = level->mins.at(r, col) * g[r] + d[r];
                    const float x1 = level->maxs.at(r, col) * g[r] + d[r];
                    mn = std::min({mn, x0, x1});
                    mx = std::max({mx, x0, x1});
                }
                lo[static_cast<size_t>(j)] = mn;
                hi[static_cast<size_t>(j)] = mx;
            }
            spread_items(lo.data(), hi.data(), 0, n, n, span.c1 - span.c0, out.mins.row(c) + span.c0,
                         out.maxs.row(c) + span.c0);
        }
    };

    const auto draw_from_samples = [&](int64_t a, int64_t b, const Segment& s, int64_t skip) {
        const ColumnSpan span = columns_of(a, b);
        const int64_t n = b - a;
        const int64_t cols = span.c1 - span.c0;
        // Fewer frames than columns must be read in one go, as spread_items needs all of them at
        // once; longer pieces reuse the column arithmetic chunk by chunk.
        const int64_t step = n < cols ? n : SAMPLE_DRAW_CHUNK_FRAMES;
        for (int64_t i0 = 0; i0 < n; i0 += step) {
            const int64_t m = std::min(step, n - i0);
            Block chunk = s.read(skip + i0, m);
            if (chunk.channels() != channels) chunk = convert_channels(chunk.view(), channels);
            for (int64_t c = 0; c < channels; ++c)
                spread_items(chunk.row(c), chunk.row(c), i0, m, n, cols, out.mins.row(c) + span.c0,
                             out.maxs.row(c) + span.c0);
        }
    };

    for (const Piece& piece : list.iter_pieces(start, end)) {
        const Segment& s = piece.segment;
        const std::shared_ptr<const PeakPyramid> pyramid = s.store->pyramid();
        if (pyramid && fpc >= static_cast<double>(pyramid->base()))
            draw_from_pyramid(piece.start, piece.end, s, piece.skip, *pyramid);
        else
            draw_from_samples(piece.start, piece.end, s, piece.skip);
    }

    for (Block* result : {&out.mins, &out.maxs}) {
        float* v = result->data();
        for (size_t i = 0; i < result->size(); ++i)
            if (!std::isfinite(v[i])) v[i] = 0.0f;
    }
    return out;
}

}  // namespace pellisar
