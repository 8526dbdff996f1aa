#include "sample_store/segment_list.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "helpers_dsp/channel_routing.h"
#include "sample_store/peak_pyramid.h"

namespace pellisar {
namespace {

// Frames read at a time when a piece is drawn from its samples.
constexpr int64_t SAMPLE_DRAW_CHUNK_FRAMES = 65536;
constexpr float INF = std::numeric_limits<float>::infinity();

// Accumulates items [i0, i0 + count) of a piece's n items into its `cols` columns
// (`cmin`/`cmax` point at the piece's first column). With n ≥ cols column k takes
// items [⌊k·n/cols⌋, ⌊(k+1)·n/cols⌋); with fewer items column k repeats item
// min(⌊k·n/cols⌋, n − 1), and all n items must be given at once.
void spread_items(const float* lo, const float* hi, int64_t i0, int64_t count, int64_t n, int64_t cols,
                  float* cmin, float* cmax) {
    if (n >= cols) {
        const auto column_start = [&](int64_t k) {
            return k >= cols ? std::numeric_limits<int64_t>::max() : (k * n) / cols;
        };
        int64_t k = ((i0 + 1) * cols - 1) / n;
        int64_t next = column_start(k + 1);
        for (int64_t j = 0; j < count; ++j) {
            while (i0 + j >= next) next = column_start(++k + 1);
            cmin[k] = std::min(cmin[k], lo[j]);
            cmax[k] = std::max(cmax[k], hi[j]);
        }
        return;
    }
    for (int64_t k = 0; k < cols; ++k) {
        const int64_t i = std::min((k * n) / cols, n - 1);
        cmin[k] = std::min(cmin[k], lo[i]);
        cmax[k] = std::max(cmax[k], hi[i]);
    }
}

// The store channels that list channel c draws from, as convert_channels lays them out.
std::pair<int64_t, int64_t> source_rows(int64_t c, int64_t list_channels, int64_t store_channels) {
    if (store_channels == list_channels) return {c, c + 1};
    if (list_channels == 1) return {0, store_channels};
    return {std::min(c, store_channels - 1), std::min(c, store_channels - 1) + 1};
}

struct ColumnSpan {
    int64_t c0 = 0;
    int64_t c1 = 0;
};

}  // namespace

// ---- construction and access ----

SegmentList::SegmentList(std::vector<Segment> segments, int channels) : _channels(channels) {
    if (channels < 0) throw std::invalid_argument("negative channel count of a segment list");
    auto layout = std::make_shared<Layout>();
    layout->segments.reserve(segments.size());
    layout->index.reserve(segments.size());
    int64_t sum = 0;
    for (Segment& s : segments) {
        if (s.length <= 0) continue;
        if (!s.store) throw std::invalid_argument("a segment needs a store");
        if (s.offset < 0 || s.offset > s.store->frames() - s.length)
            throw std::invalid_argument("segment outside its store");
        sum += s.length;
        layout->index.push_back(sum);
        layout->segments.push_back(std::move(s));
    }
    _frames = sum;
    _layout.store(std::move(layout), std::memory_order_release);
}

SegmentList::SegmentList(const SegmentList& other)
    : _channels(other._channels), _frames(other._frames), _layout(other.layout()) {}

std::shared_ptr<const SegmentList::Layout> SegmentList::layout() const {
    return _layout.load(std::memory_order_acquire);
}

size_t SegmentList::segment_count() const { return layout()->segments.size(); }

std::shared_ptr<const std::vector<Segment>> SegmentList::segments() const {
    auto l = layout();
    return {l, &l->segments};
}

std::shared_ptr<const std::vector<int64_t>> SegmentList::index() const {
    auto l = layout();
    return {l, &l->index};
}

void SegmentList::_repoint(std::vector<Segment> segments) const {
    auto current = layout();
    if (segments.size() != current->segments.size())
        throw std::logic_error("compaction must keep the segment count");
    for (size_t i = 0; i < segments.size(); ++i)
        if (segments[i].length != current->segments[i].length)
            throw std::logic_error("compaction must keep every segment length");
    auto next = std::make_shared<Layout>();
    next->segments = std::move(segments);
    next->index = current->index;
    _layout.store(std::move(next), std::memory_order_release);
}

SegmentPosition SegmentList::locate(int64_t frame) const {
    auto l = layout();
    if (l->segments.empty()) return {};
    frame = std::clamp<int64_t>(frame, 0, _frames);
    if (frame == _frames) return {l->segments.size() - 1, l->segments.back().length};
    const size_t i = static_cast<size_t>(std::upper_bound(l->index.begin(), l->index.end(), frame) - l->index.begin());
    return {i, frame - (i > 0 ? l->index[i - 1] : 0)};
}

void SegmentList::walk(const Layout& l, int64_t start, int64_t end, const PieceFn& fn) const {
    start = std::max<int64_t>(start, 0);
    end = std::min(end, _frames);
    if (end <= start) return;
    size_t i = static_cast<size_t>(std::upper_bound(l.index.begin(), l.index.end(), start) - l.index.begin());
    int64_t pos = start;
    while (pos < end && i < l.segments.size()) {
        const Segment& s = l.segments[i];
        const int64_t skip = pos - (i > 0 ? l.index[i - 1] : 0);
        const int64_t n = std::min(s.length - skip, end - pos);
        fn(pos, pos + n, s, skip);
        pos += n;
        ++i;
    }
}

std::vector<Piece> SegmentList::iter_pieces(int64_t start, int64_t end) const {
    std::vector<Piece> pieces;
    walk(*layout(), start, end,
         [&](int64_t a, int64_t b, const Segment& s, int64_t skip) { pieces.push_back({a, b, s, skip}); });
    return pieces;
}

// ---- reading ----

Block SegmentList::read(int64_t start, int64_t end) const {
    start = std::max<int64_t>(start, 0);
    end = std::min(end, _frames);
    Block out(_channels, std::max<int64_t>(0, end - start));
    if (!out.empty()) read_into(start, out.view());
    return out;
}

int64_t SegmentList::read_into(int64_t start, BlockView out) const {
    if (out.channels != _channels) throw std::invalid_argument("read_into needs a block of the list's channels");
    int64_t written = 0;
    walk(*layout(), start, start + out.frames, [&](int64_t a, int64_t b, const Segment& s, int64_t skip) {
        BlockView dst = out.sub(a - start, b - a);
        if (s.channels() == _channels) {
            s.read_into(skip, dst);
        } else {
            const Block own = s.read(skip, b - a);
            convert_channels_into(own.view(), dst);
        }
        written += b - a;
    });
    return written;
}

void SegmentList::release_frames(int64_t start, int64_t end) const {
    walk(*layout(), start, end, [](int64_t a, int64_t b, const Segment& s, int64_t skip) {
        s.store->release_frames(s.store_start(skip, b - a), b - a);
    });
}

// ---- drawing ----

ColumnMinMax SegmentList::column_minmax(int64_t start, int64_t end, int64_t n_cols) const {
    start = std::max<int64_t>(start, 0);
    end = std::min(end, _frames);
    n_cols = std::max<int64_t>(n_cols, 1);
    ColumnMinMax out{Block::zeros(_channels, n_cols), Block::zeros(_channels, n_cols)};
    if (end <= start) return out;
    out.mins.fill(INF);
    out.maxs.fill(-INF);
    const double fpc = static_cast<double>(end - start) / static_cast<double>(n_cols);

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
                if (s.reversed) a = b - avail;
                else b = a + avail;
            }
        }
        const ColumnSpan span = columns_of(a, b);
        const int64_t bucket = level->bucket;
        const int64_t lo_col = st / bucket;
        const int64_t hi_col = std::min(level->columns(), (st + (b - a) + bucket - 1) / bucket);
        const int64_t n = hi_col - lo_col;
        if (n <= 0) return;
        const int64_t store_rows = level->mins.channels;
        const ChannelFactors g = gain_factor(s.gain, store_rows);
        const ChannelFactors d = bias_factor(s.bias, store_rows);
        std::vector<float> lo(static_cast<size_t>(n)), hi(static_cast<size_t>(n));
        for (int64_t c = 0; c < _channels; ++c) {
            const auto [r0, r1] = source_rows(c, _channels, store_rows);
            for (int64_t j = 0; j < n; ++j) {
                const int64_t col = s.reversed ? hi_col - 1 - j : lo_col + j;
                float mn = INF, mx = -INF;
                for (int64_t r = r0; r < r1; ++r) {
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
        const int64_t step = n < cols ? n : SAMPLE_DRAW_CHUNK_FRAMES;
        for (int64_t i0 = 0; i0 < n; i0 += step) {
            const int64_t m = std::min(step, n - i0);
            Block chunk = s.read(skip + i0, m);
            if (chunk.channels() != _channels) chunk = convert_channels(chunk.view(), _channels);
            for (int64_t c = 0; c < _channels; ++c)
                spread_items(chunk.row(c), chunk.row(c), i0, m, n, cols, out.mins.row(c) + span.c0,
                             out.maxs.row(c) + span.c0);
        }
    };

    walk(*layout(), start, end, [&](int64_t a, int64_t b, const Segment& s, int64_t skip) {
        const std::shared_ptr<const PeakPyramid> pyramid = s.store->pyramid();
        if (pyramid && fpc >= static_cast<double>(pyramid->base())) draw_from_pyramid(a, b, s, skip, *pyramid);
        else draw_from_samples(a, b, s, skip);
    });

    for (Block* result : {&out.mins, &out.maxs}) {
        float* v = result->data();
        for (size_t i = 0; i < result->size(); ++i)
            if (!std::isfinite(v[i])) v[i] = 0.0f;
    }
    return out;
}

// ---- list operations ----

std::vector<Segment> SegmentList::slice(int64_t start, int64_t end) const {
    std::vector<Segment> out;
    walk(*layout(), start, end,
         [&](int64_t a, int64_t b, const Segment& s, int64_t skip) { out.push_back(s.sub(skip, b - a)); });
    return out;
}

SegmentListPtr SegmentList::with_segments(std::vector<Segment> segments) const {
    return std::make_shared<const SegmentList>(std::move(segments), _channels);
}

SegmentListPtr SegmentList::splice(int64_t start, int64_t end, std::vector<Segment> inserted) const {
    start = std::clamp<int64_t>(start, 0, _frames);
    end = std::clamp<int64_t>(end, start, _frames);
    std::vector<Segment> out = slice(0, start);
    out.reserve(out.size() + inserted.size() + 1);
    for (Segment& s : inserted) out.push_back(std::move(s));
    for (Segment& s : slice(end, _frames)) out.push_back(std::move(s));
    return with_segments(std::move(out));
}

SegmentListPtr SegmentList::with_gain(int64_t start, int64_t end, const GainT& gain) const {
    std::vector<Segment> range = slice(start, end);
    for (Segment& s : range) {
        s.bias = scale_bias(s.bias, gain);
        s.gain = compose_gain(s.gain, gain);
    }
    return splice(start, end, std::move(range));
}

SegmentListPtr SegmentList::with_bias(int64_t start, int64_t end, const GainT& bias) const {
    std::vector<Segment> range = slice(start, end);
    for (Segment& s : range) s.bias = compose_bias(s.bias, bias);
    return splice(start, end, std::move(range));
}

SegmentListPtr SegmentList::with_reverse(int64_t start, int64_t end) const {
    std::vector<Segment> range = slice(start, end);
    std::reverse(range.begin(), range.end());
    for (Segment& s : range) s.reversed = !s.reversed;
    return splice(start, end, std::move(range));
}

SegmentListPtr segment_list_from_store(std::shared_ptr<const Store> store) {
    const int channels = store ? store->channels() : 0;
    std::vector<Segment> segments;
    if (store) {
        const int64_t frames = store->frames();
        segments.push_back(Segment{std::move(store), 0, frames});
    }
    return std::make_shared<const SegmentList>(std::move(segments), channels);
}

}  // namespace pellisar
