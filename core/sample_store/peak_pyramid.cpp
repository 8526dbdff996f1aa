/*
 * Reduces rows of samples to the smallest and largest value per bucket, and folds every four
 * columns of one level into one of the next. Scanning a store and filling from memory share one
 * cycle: write level-0 columns beyond the filled count, raise that count, derive the upper levels,
 * then raise the covered frames. A final step adds the short columns at the end and marks the
 * pyramid complete. Until the end is reached, covered frames stay a multiple of the base, so no
 * column is written in two parts. Growing and silencing copy whole columns into a new pyramid and
 * complete that one instead.
 */
#include "sample_store/peak_pyramid.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <stdexcept>

#include "common/cancel_token.h"

namespace pellisar {
namespace {

// Starting values of the sample folds. Any finite sample replaces them, and an accumulator that
// starts here can never become NaN, which would stick because no comparison with NaN holds.
constexpr float POS_INF = std::numeric_limits<float>::infinity();
constexpr float NEG_INF = -std::numeric_limits<float>::infinity();
// Buckets of a multiple of this many frames take the lane kernel below.
constexpr int64_t PEAK_LANES = 16;
// A base far beyond any bucket a pyramid needs; keeps base × 4^7 within 64 bits.
constexpr int64_t MAX_BASE = int64_t{1} << 40;

// NaN fails both comparisons, so it never replaces a value: the reduction has no
// order dependence and a tree of partial results equals one pass over the frames.
inline float min_of(float acc, float v) { return v < acc ? v : acc; }
inline float max_of(float acc, float v) { return v > acc ? v : acc; }

#if defined(__GNUC__) || defined(__clang__)
// Four-float vectors of the compiler's own vector extension: each lane keeps its
// own running extremes, folded once per bucket.
typedef float Lane4 __attribute__((vector_size(16)));

// Copying through memcpy lets p have any alignment; buckets start wherever the row puts them, not
// on 16-byte borders.
inline Lane4 load4(const float* p) {
    Lane4 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
// The vector comparison selects lane by lane, so a NaN lane keeps its accumulator just as min_of
// does.
inline Lane4 min4(Lane4 acc, Lane4 v) { return v < acc ? v : acc; }
inline Lane4 max4(Lane4 acc, Lane4 v) { return v > acc ? v : acc; }

// Minimum and maximum of n samples, n a positive multiple of LANES.
inline void minmax_lanes(const float* x, int64_t n, float& lo_out, float& hi_out) {
    const Lane4 pos = {POS_INF, POS_INF, POS_INF, POS_INF}, neg = {NEG_INF, NEG_INF, NEG_INF, NEG_INF};
    // Four accumulators of four lanes make sixteen independent extremes, so within one step no
    // comparison waits for another.
    Lane4 l0 = pos, l1 = pos, l2 = pos, l3 = pos, h0 = neg, h1 = neg, h2 = neg, h3 = neg;
    // Each step loads 16 frames without checking the end: with n = 20 the second step would read
    // up to frame 31. That is why callers send other lengths to minmax_scalar.
    for (int64_t i = 0; i < n; i += PEAK_LANES) {
        const Lane4 v0 = load4(x + i), v1 = load4(x + i + 4), v2 = load4(x + i + 8), v3 = load4(x + i + 12);
        l0 = min4(l0, v0);
        l1 = min4(l1, v1);
        l2 = min4(l2, v2);
        l3 = min4(l3, v3);
        h0 = max4(h0, v0);
        h1 = max4(h1, v1);
        h2 = max4(h2, v2);
        h3 = max4(h3, v3);
    }
    const Lane4 l = min4(min4(l0, l1), min4(l2, l3)), h = max4(max4(h0, h1), max4(h2, h3));
    lo_out = min_of(min_of(l[0], l[1]), min_of(l[2], l[3]));
    hi_out = max_of(max_of(h[0], h[1]), max_of(h[2], h[3]));
}
#else
// The same sixteen running extremes in plain arrays, for compilers without the vector extension.
// Lane 0 collects the others at the end, hence the last loop starts at 1.
inline void minmax_lanes(const float* x, int64_t n, float& lo_out, float& hi_out) {
    float lo[PEAK_LANES], hi[PEAK_LANES];
    for (int k = 0; k < PEAK_LANES; ++k) {
        lo[k] = POS_INF;
        hi[k] = NEG_INF;
    }
    for (int64_t i = 0; i < n; i += PEAK_LANES) {
        for (int k = 0; k < PEAK_LANES; ++k) {
            lo[k] = min_of(lo[k], x[i + k]);
            hi[k] = max_of(hi[k], x[i + k]);
        }
    }
    for (int k = 1; k < PEAK_LANES; ++k) {
        lo[0] = min_of(lo[0], lo[k]);
        hi[0] = max_of(hi[0], hi[k]);
    }
    lo_out = lo[0];
    hi_out = hi[0];
}
#endif

// Takes any length, so it serves buckets that are no multiple of PEAK_LANES and the frames left
// over at the end of a row.
inline void minmax_scalar(const float* x, int64_t n, float& lo_out, float& hi_out) {
    float lo = POS_INF, hi = NEG_INF;
    for (int64_t i = 0; i < n; ++i) {
        lo = min_of(lo, x[i]);
        hi = max_of(hi, x[i]);
    }
    lo_out = lo;
    hi_out = hi;
}

// Writes ⌈frames / bucket⌉ columns, which mins and maxs must have room for. With 100 frames and a
// bucket of 16, six full buckets fill columns 0 to 5 and frames 96 to 99 give column 6.
void reduce_row(const float* x, int64_t frames, int64_t bucket, float* mins, float* maxs) {
    const int64_t full = frames / bucket;
    if (bucket == 1) {
        std::copy_n(x, frames, mins);
        std::copy_n(x, frames, maxs);
        return;
    }
    if (bucket % PEAK_LANES == 0) {
        for (int64_t j = 0; j < full; ++j) minmax_lanes(x + j * bucket, bucket, mins[j], maxs[j]);
    } else {
        for (int64_t j = 0; j < full; ++j) minmax_scalar(x + j * bucket, bucket, mins[j], maxs[j]);
    }
    const int64_t rest = frames - full * bucket;
    if (rest > 0) minmax_scalar(x + full * bucket, rest, mins[full], maxs[full]);
}

// Rounds up for a ≥ 0 and b > 0. Adding the remainder test to the quotient avoids a + b - 1, which
// could overflow near the top of the range.
int64_t ceil_div(int64_t a, int64_t b) { return a / b + (a % b != 0 ? 1 : 0); }

// Level shapes for `frames` at `base`: buckets base·4^k and ⌈previous / 4⌉ columns,
// ending after the first one-column level or at the level count.
std::vector<PeakLevelArrays> make_levels(int64_t frames, int channels, int64_t base) {
    std::vector<PeakLevelArrays> levels;
    // No frames means no levels at all, so code that uses _levels.front() has to rule out an empty
    // vector first.
    if (frames <= 0) return levels;
    const int count = _levels_for(frames, base);
    int64_t bucket = base;
    int64_t columns = ceil_div(frames, base);
    for (int k = 0; k < count; ++k) {
        // Block allocates without touching: no page of a large pyramid is faulted in
        // until the scan writes it.
        levels.push_back({bucket, Block(channels, columns), Block(channels, columns)});
        // A single column cannot be folded further. For 1000 frames at base 16 the columns run 63,
        // 16, 4, 1, if the level count allows four levels. Rounding up from level to level gives
        // the same count as dividing the frames by the bucket directly: ⌈1000 / 64⌉ is 16 too.
        if (columns == 1) break;
        columns = ceil_div(columns, PeakPyramid::STEP);
        bucket *= PeakPyramid::STEP;
    }
    return levels;
}

// Runs in the constructors' initialiser lists, so a base of 0 is refused before anything divides
// by it.
int64_t valid_base(int64_t base) {
    if (base < 1 || base > MAX_BASE) throw std::invalid_argument("peak pyramid base out of range");
    return base;
}

}  // namespace

int64_t choose_pyramid_base(int64_t frames, int64_t channels, int64_t cap_bytes) {
    // The levels shrink by four each time, so their total approaches 1 / (1 - 1/4) = 4/3 of level
    // 0. The 2.0 and 4.0 below stand for the two arrays and the bytes of a float: 48,000,000
    // frames of 2 channels at b = 16 come to 3,000,000 × 4/3 × 2 × 8 = 64,000,000 bytes.
    const double all_levels = 1.0 / (1.0 - 1.0 / static_cast<double>(PeakPyramid::STEP));
    for (const int64_t b : PYRAMID_BASES) {
        const double estimate = static_cast<double>(frames) / static_cast<double>(b) * all_levels *
                                static_cast<double>(channels) * 2.0 * 4.0;
        if (estimate <= static_cast<double>(cap_bytes)) return b;
    }
    return PYRAMID_BASES.back();
}

int _levels_for(int64_t frames, int64_t base) {
    const double need = std::max(1.0, static_cast<double>(frames) / static_cast<double>(PYRAMID_MIN_COLUMNS));
    int count = 1;
    double bucket = static_cast<double>(base);
    // With base 16 and a need of 1000 the bucket goes 16, 64, 256, 1024, which makes four levels
    // unless WF_PYRAMID_LEVELS stops it sooner. That cap also keeps level indexes inside the
    // _filled array.
    while (bucket < need && count < WF_PYRAMID_LEVELS) {
        bucket *= static_cast<double>(PeakPyramid::STEP);
        ++count;
    }
    return count;
}

void reduce_minmax_into(ConstBlockView samples, int64_t bucket, BlockView mins, BlockView maxs) {
    bucket = std::max<int64_t>(bucket, 1);
    for (int64_t c = 0; c < samples.channels; ++c)
        reduce_row(samples.row(c), samples.frames, bucket, mins.row(c), maxs.row(c));
}

std::pair<Block, Block> _reduce_minmax(ConstBlockView samples, int64_t bucket) {
    // Clamped here as well as in reduce_minmax_into, because the column count is divided out
    // before that call.
    bucket = std::max<int64_t>(bucket, 1);
    const int64_t columns = ceil_div(samples.frames, bucket);
    Block mins(samples.channels, columns), maxs(samples.channels, columns);
    reduce_minmax_into(samples, bucket, mins.view(), maxs.view());
    return {std::move(mins), std::move(maxs)};
}

std::pair<Block, Block> _reduce_minmax(std::span<const float> samples, int64_t bucket) {
    const auto n = static_cast<int64_t>(samples.size());
    return _reduce_minmax(ConstBlockView{samples.data(), 1, n, n}, bucket);
}

// ---------------------------------------------------------------------------

PeakPyramid::PeakPyramid(int64_t base, int channels, int64_t frames)
    : _base(valid_base(base)), _channels(channels), _frames(frames) {}

PeakPyramid::PeakPyramid(int64_t base, std::vector<PeakLevelArrays> levels) : _base(valid_base(base)) {
    // _filled has a fixed WF_PYRAMID_LEVELS entries, so a longer list would be indexed past its
    // end below.
    if (levels.size() > static_cast<size_t>(WF_PYRAMID_LEVELS)) throw std::invalid_argument("too many pyramid levels");
    _channels = levels.empty() ? 0 : static_cast<int>(levels.front().mins.channels());
    for (const auto& level : levels) {
        if (level.mins.channels() != _channels || level.maxs.channels() != _channels ||
            level.mins.frames() != level.maxs.frames())
            throw std::invalid_argument("pyramid levels of unequal shape");
    }
    _levels = std::move(levels);
    // Relaxed is enough here: the release store of _complete after the loop carries these counts
    // to a reader that sees it set. _frames stays 0 for adopted levels, so extend copies no
    // columns from such a pyramid and reduces the whole store again.
    for (size_t k = 0; k < _levels.size(); ++k) _filled[k].store(_levels[k].mins.frames(), std::memory_order_relaxed);
    _complete.store(true, std::memory_order_release);
}

std::shared_ptr<PeakPyramid> PeakPyramid::allocate(const Store& store, std::optional<int64_t> base) {
    return allocate(store.frames(), store.channels(), base);
}

std::shared_ptr<PeakPyramid> PeakPyramid::allocate(int64_t frames, int channels, std::optional<int64_t> base) {
    // A negative count is treated as an empty store. A base given by the caller is used as it is,
    // with only the constructor's range check.
    frames = std::max<int64_t>(frames, 0);
    const int64_t b = base ? *base : choose_pyramid_base(frames, channels, PYRAMID_MAX_BYTES);
    // The constructor is private, so std::make_shared could not call it.
    std::shared_ptr<PeakPyramid> p(new PeakPyramid(b, channels, frames));
    p->_levels = make_levels(frames, channels, p->_base);
    if (frames == 0) p->_complete.store(true, std::memory_order_release);
    return p;
}

std::shared_ptr<PeakPyramid> PeakPyramid::build(const Store& store, std::optional<int64_t> base,
                                                const ScanProgress& progress, const CancelToken* token) {
    auto p = allocate(store, base);
    // The result of scan is dropped, so a caller that passes a token has to ask complete() whether
    // the scan reached the end.
    p->scan(store, token, progress);
    return p;
}

// Reduces frames pos to pos + n window by window and returns the columns written, without
// publishing them; the caller raises the count. pos must be the frame where column _filled[0]
// begins: at base 16, pos 4096 goes with column 256.
int64_t PeakPyramid::reduce_chunk_into_level0(const Store& store, int64_t pos, int64_t n, Block& window) {
    PeakLevelArrays& level0 = _levels.front();
    const int64_t first_column = _filled[0].load(std::memory_order_relaxed);
    const int64_t step = window.frames();
    int64_t columns = 0;
    for (int64_t w = 0; w < n; w += step) {
        const int64_t m = std::min(step, n - w);
        const BlockView buffer = window.view().sub(0, m);
        // A file cut short since it was opened gives fewer frames: the rest is silence.
        const int64_t got = std::clamp<int64_t>(store.read_into(pos + w, buffer), 0, m);
        for (int64_t c = 0; c < buffer.channels && got < m; ++c) std::fill(buffer.row(c) + got, buffer.row(c) + m, 0.0F);
        // The window is a whole number of buckets unless it holds the entire store, so only the
        // last piece of the store can round up to a short column.
        const int64_t k = ceil_div(m, _base);
        // Columns above the published count are invisible to readers until then.
        reduce_minmax_into(buffer, _base, level0.mins.view().sub(first_column + columns, k),
                           level0.maxs.view().sub(first_column + columns, k));
        columns += k;
    }
    return columns;
}

bool PeakPyramid::scan(const Store& store, const CancelToken* token, const ScanProgress& progress) {
    if (complete()) return true;
    const int64_t frames = _frames;
    if (_levels.empty()) {
        _covered_frames.store(frames, std::memory_order_release);
        _complete.store(true, std::memory_order_release);
        return true;
    }
    // A store longer than the pyramid is accepted and only its first _frames frames are read. A
    // shorter one is refused here, while one that merely delivers fewer frames than it reports is
    // padded with silence during the reads.
    if (store.frames() < frames || store.channels() != _channels)
        throw std::invalid_argument("the store does not match its peak pyramid");

    // Rounding down to the base makes every chunk but the last end on a column border; 1000 frames
    // at base 16 would become 992. When the base exceeds the constant the quotient is 0, and max
    // gives a chunk of one bucket.
    const int64_t chunk = std::max(_base, PYRAMID_BUILD_CHUNK_FRAMES / _base * _base);
    // The window bounds the memory used for samples and is never longer than a chunk.
    const int64_t window_frames = std::min(chunk, std::max(_base, PYRAMID_SCAN_WINDOW_FRAMES / _base * _base));
    Block window(_channels, std::min(window_frames, frames));
    int64_t pos = _covered_frames.load(std::memory_order_relaxed);
    while (pos < frames) {
        // Tested between chunks, where counts and covered frames agree, so a later scan or fill
        // can go on from here.
        if (token && token->cancelled()) return false;
        const int64_t n = std::min(chunk, frames - pos);
        const int64_t k = reduce_chunk_into_level0(store, pos, n, window);
        // Raised before _derive_upper, which takes this count as its source. The relaxed load is
        // enough because the one writer is the only thread that changes it.
        _filled[0].store(_filled[0].load(std::memory_order_relaxed) + k, std::memory_order_release);
        _derive_upper(false);
        pos += n;
        _covered_frames.store(pos, std::memory_order_release);
        // Called after the chunk is published, so the callback can already draw the frames it is
        // told about. If it throws, the chunk still counts and the next scan starts after it.
        if (progress) progress(pos, frames);
    }
    finish();
    return true;
}

// Expects every level-0 column to be written and counted. The final derive adds the short last
// columns that earlier passes held back, so it must come before _complete is set, or a reader
// could take upper levels without their end for finished.
void PeakPyramid::finish() {
    _derive_upper(true);
    _covered_frames.store(_frames, std::memory_order_release);
    _complete.store(true, std::memory_order_release);
}

int64_t PeakPyramid::fill(ConstBlockView samples) {
    if (complete() || samples.channels != _channels || samples.frames <= 0 || _levels.empty()) return 0;
    const int64_t pos = _covered_frames.load(std::memory_order_relaxed);
    // Written as a subtraction so that a huge samples.frames cannot overflow a sum; the addition
    // on the next line is then bounded by _frames.
    if (samples.frames > _frames - pos) return 0;
    const bool reaches_end = pos + samples.frames == _frames;
    // A published column is final, so a bucket that is not yet full must wait. At base 16, 100
    // frames short of the end give 96 taken, and the caller has to offer the other 4 again with
    // what follows them. At the end of the store the short column is final too, and all frames are
    // taken.
    const int64_t n = reaches_end ? samples.frames : samples.frames / _base * _base;
    if (n == 0) return 0;
    const int64_t first_column = _filled[0].load(std::memory_order_relaxed);
    const int64_t k = ceil_div(n, _base);
    PeakLevelArrays& level0 = _levels.front();
    // Columns above the published count are invisible to readers until then.
    reduce_minmax_into(samples.sub(0, n), _base, level0.mins.view().sub(first_column, k),
                       level0.maxs.view().sub(first_column, k));
    _filled[0].store(first_column + k, std::memory_order_release);
    _derive_upper(false);
    _covered_frames.store(pos + n, std::memory_order_release);
    if (reaches_end) finish();
    return n;
}

// Brings each upper level up to what the level below now holds, starting at its own filled count
// so that finished columns are not touched again. final may be true only once level 0 is full,
// since it lets an incomplete group become a column.
void PeakPyramid::_derive_upper(bool final) {
    for (size_t i = 1; i < _levels.size(); ++i) {
        const int64_t src = _filled[i - 1].load(std::memory_order_relaxed);
        const int64_t have = _filled[i].load(std::memory_order_relaxed);
        // With src = 10, an ordinary pass gives 2 columns and leaves source columns 8 and 9 for
        // later; the final pass gives 3.
        int64_t can = src / STEP + (final && src % STEP != 0 ? 1 : 0);
        can = std::min(can, _levels[i].mins.frames());
        if (can <= have) continue;
        // Limits the last group to columns that exist: for src = 10 and can = 3 this is 10 rather
        // than 12. full_groups below is then 2, and column 2 is folded from source columns 8 and 9
        // alone.
        const int64_t end = std::min(src, can * STEP);
        static_assert(STEP == 4, "the group fold below takes four columns");
        const PeakLevelArrays& below = _levels[i - 1];
        PeakLevelArrays& level = _levels[i];
        for (int64_t c = 0; c < _channels; ++c) {
            const float* lo_in = below.mins.row(c);
            const float* hi_in = below.maxs.row(c);
            float* lo_out = level.mins.row(c);
            float* hi_out = level.maxs.row(c);
            const int64_t full_groups = std::min(can, end / STEP);
            for (int64_t j = have; j < full_groups; ++j) {
                const float* lo4 = lo_in + j * STEP;
                const float* hi4 = hi_in + j * STEP;
                lo_out[j] = min_of(min_of(lo4[0], lo4[1]), min_of(lo4[2], lo4[3]));
                hi_out[j] = max_of(max_of(hi4[0], hi4[1]), max_of(hi4[2], hi4[3]));
            }
            // The short group at the end of the level, in the final pass only.
            for (int64_t j = std::max(have, full_groups); j < can; ++j) {
                float lo = POS_INF, hi = NEG_INF;
                for (int64_t g = j * STEP; g < end; ++g) {
                    lo = min_of(lo, lo_in[g]);
                    hi = max_of(hi, hi_in[g]);
                }
                lo_out[j] = lo;
                hi_out[j] = hi;
            }
        }
        // Stored after all channels are written. The next turn of the loop reads this count as its
        // source, so one call carries new columns up through every level.
        _filled[i].store(can, std::memory_order_release);
    }
}

std::shared_ptr<PeakPyramid> PeakPyramid::extend(const Store& store) const {
    std::shared_ptr<PeakPyramid> next = grown_for(store.frames(), store.channels());
    // No token is passed, so this either completes or throws. On a throw the new pyramid is
    // dropped and this one stays in use.
    next->scan(store);
    return next;
}

std::shared_ptr<PeakPyramid> PeakPyramid::grown(int64_t frames) const { return grown_for(frames, _channels); }

std::shared_ptr<PeakPyramid> PeakPyramid::grown_for(int64_t frames, int channels) const {
    // Never finer than the present base, because finer columns cannot be recovered from coarser
    // ones. If base 16 gives way to 64, the new level 0 is copied from the old level 1.
    const int64_t base = std::max(_base, choose_pyramid_base(frames, channels, PYRAMID_MAX_BYTES));
    std::shared_ptr<PeakPyramid> next = allocate(frames, channels, base);
    // allocate has turned a negative count into 0, so the value is taken back from it.
    frames = next->_frames;
    if (frames == 0) return next;
    // The last, shorter column of each level is redone for the grown store.
    keep_whole_columns(*next, channels == _channels ? std::min(_frames, frames) : 0);
    return next;
}

void PeakPyramid::keep_whole_columns(PeakPyramid& next, int64_t old_frames) const {
    // Level 0 has no level below it; the guard on j keeps this starting value from being used.
    int64_t kept_below = std::numeric_limits<int64_t>::max();
    for (size_t j = 0; j < next._levels.size(); ++j) {
        PeakLevelArrays& target = next._levels[j];
        int64_t keep = 0;
        for (size_t k = 0; k < _levels.size() && old_frames > 0; ++k) {
            if (_levels[k].bucket != target.bucket) continue;
            // The division drops a short last column, whose values would change with more frames.
            // From 100 old frames, bucket 16 keeps 6 columns of 7 and bucket 64 keeps 1 of 2.
            // filled() reads with acquire, so this pyramid may still be in the middle of its own
            // scan.
            keep = std::min(filled(k), old_frames / target.bucket);
            for (int64_t c = 0; c < next._channels; ++c) {
                std::memcpy(target.mins.row(c), _levels[k].mins.row(c), static_cast<size_t>(keep) * sizeof(float));
                std::memcpy(target.maxs.row(c), _levels[k].maxs.row(c), static_cast<size_t>(keep) * sizeof(float));
            }
            break;
        }
        // An upper level never runs ahead of what the level below it holds.
        if (j > 0) keep = std::min(keep, kept_below / STEP);
        // Relaxed because next has not been handed to any other thread yet. A bucket with no match
        // keeps 0 columns, and so do all levels above it; they are derived again later.
        next._filled[j].store(keep, std::memory_order_relaxed);
        kept_below = keep;
    }
    // The next scan or fill starts where the kept level-0 columns end, for example at frame 96
    // after 6 columns of 16.
    next._covered_frames.store(next._filled[0].load(std::memory_order_relaxed) * next._base, std::memory_order_relaxed);
}

std::shared_ptr<PeakPyramid> PeakPyramid::silenced_from(int64_t held, ConstBlockView held_tail) const {
    held = std::clamp<int64_t>(held, 0, _frames);
    std::shared_ptr<PeakPyramid> next = allocate(_frames, _channels, _base);
    next->_revision = _revision + 1;
    if (next->_levels.empty()) return next;
    // Columns that lie wholly below the cut are copied; every level-0 column after them is first
    // set to silence, and the one holding the cut is corrected afterwards.
    keep_whole_columns(*next, held);
    PeakLevelArrays& level0 = next->_levels.front();
    const int64_t first = next->_filled[0].load(std::memory_order_relaxed);
    const int64_t columns = level0.mins.frames();
    for (int64_t c = 0; c < _channels; ++c) {
        std::fill(level0.mins.row(c) + first, level0.mins.row(c) + columns, 0.0F);
        std::fill(level0.maxs.row(c) + first, level0.maxs.row(c) + columns, 0.0F);
    }
    // With base 16 and held = 100, six columns are kept and 4 frames remain for column 6. A cut on
    // a column border leaves 0 and needs no correction.
    const int64_t tail = std::min(held - first * _base, held_tail.frames);
    if (tail > 0 && first < columns && held_tail.channels == _channels) {
        // The column the cut falls in: what is left of it, then silence.
        const auto [lo, hi] = _reduce_minmax(held_tail.sub(0, tail), _base);
        for (int64_t c = 0; c < _channels; ++c) {
            // The silence after the cut belongs to the same column, so 0 has to lie within its
            // range: samples between 0.2 and 0.5 give a minimum of 0 and a maximum of 0.5. It also
            // turns the infinities of an all-NaN tail into 0.
            level0.mins.row(c)[first] = std::min(lo.row(c)[0], 0.0F);
            level0.maxs.row(c)[first] = std::max(hi.row(c)[0], 0.0F);
        }
    }
    // Level 0 is now whole, which is what finish needs to derive the remaining upper columns from
    // it.
    next->_filled[0].store(columns, std::memory_order_relaxed);
    next->finish();
    return next;
}

PeakLevel PeakPyramid::level(size_t k) const {
    // at() throws for a level that does not exist and so has to come before filled(), which does
    // not check its index.
    const PeakLevelArrays& l = _levels.at(k);
    const int64_t n = filled(k);
    return {l.bucket, l.mins.view().sub(0, n), l.maxs.view().sub(0, n)};
}

std::vector<PeakLevel> PeakPyramid::levels() const {
    std::vector<PeakLevel> out;
    out.reserve(_levels.size());
    // Each count is read on its own, so while a writer is running the levels returned may reach
    // different distances into the store.
    for (size_t k = 0; k < _levels.size(); ++k) out.push_back(level(k));
    return out;
}

// Buckets grow from level to level, so the search ends at the first one that is too large. With
// buckets 16, 64 and 256, a value of 100 picks 64, or 16 while 64 has no filled column yet; a
// value of 10 picks nothing.
std::optional<PeakLevel> PeakPyramid::level_for(double frames_per_col) const {
    std::optional<size_t> chosen;
    for (size_t k = 0; k < _levels.size(); ++k) {
        // Written so that NaN qualifies for no level.
        if (!(static_cast<double>(_levels[k].bucket) <= frames_per_col)) break;
        if (filled(k) >= 1) chosen = k;
    }
    if (!chosen) return std::nullopt;
    // The filled count is read again here. It only grows once a pyramid is in use, so the chosen
    // level still has at least one column.
    return level(*chosen);
}

}  // namespace pellisar
