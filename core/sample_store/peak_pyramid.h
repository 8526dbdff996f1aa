#pragma once
// Peak pyramid: per-store min/max envelopes at bucket sizes base × 4^k, from which a
// store's overview is drawn at any zoom without reading samples.
//
// Threads. One writer fills a pyramid in place (the scan thread for a file store)
// while readers draw from it, without a lock: column values are written before the
// filled count that covers them is raised (release), level 0 before the levels
// derived from it, `covered_frames` after level 0, `complete` last. A reader reads
// `is_partial` before `covered_frames`, bounds every level by the filled count it
// read (acquire), and may take every column below it as final. Level arrays never
// move while the pyramid lives. A grown store gets a new pyramid (`extend`), which
// its owner publishes whole; readers holding the old one keep it alive.

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "common/block.h"
#include "common/core_constants.h"
#include "sample_store/store.h"

namespace pellisar {

class CancelToken;

// One level as readers see it: column j covers store frames [j·bucket,
// min((j + 1)·bucket, frames)); per channel row the smallest and largest sample there.
// A view of the pyramid's storage, valid while the pyramid lives.
struct PeakLevel {
    int64_t bucket = 0;
    ConstBlockView mins;  // channels × columns
    ConstBlockView maxs;

    int64_t columns() const { return mins.frames; }
};

// One level's own arrays (channels × columns each).
struct PeakLevelArrays {
    int64_t bucket = 0;
    Block mins;
    Block maxs;
};

// The first of PYRAMID_BASES whose estimated pyramid size
// (frames ÷ b × 4/3 × channels × 2 × 4 bytes) is at most `cap_bytes`; the last one
// when none fits.
int64_t choose_pyramid_base(int64_t frames, int64_t channels, int64_t cap_bytes);

// Levels to make for `frames` at `base` (1 to WF_PYRAMID_LEVELS): enough for the top
// bucket to reach frames ÷ PYRAMID_MIN_COLUMNS.
int _levels_for(int64_t frames, int64_t base);

// Per-bucket minimum and maximum of every row: one column per full bucket and one
// more over the frames left over; a bucket below 1 counts as 1. NaN samples are
// passed over (a bucket of NaN only gives +inf / −inf).
std::pair<Block, Block> _reduce_minmax(ConstBlockView samples, int64_t bucket);
// A one-dimensional block is one channel.
std::pair<Block, Block> _reduce_minmax(std::span<const float> samples, int64_t bucket);
// The same reduction written into ⌈frames / bucket⌉ columns of `mins` and `maxs`.
void reduce_minmax_into(ConstBlockView samples, int64_t bucket, BlockView mins, BlockView maxs);

class PeakPyramid {
public:
    static constexpr int64_t STEP = 4;

    // Adopts ready levels, finest first, as completely filled: `covered_frames` 0,
    // `complete` true (the empty pyramid of a store of 0 frames is (16, {})).
    PeakPyramid(int64_t base, std::vector<PeakLevelArrays> levels);
    PeakPyramid(const PeakPyramid&) = delete;
    PeakPyramid& operator=(const PeakPyramid&) = delete;

    // A pyramid for `store` with every level made at full size and nothing filled
    // (complete at once for 0 frames); `base` defaults to choose_pyramid_base
    // (frames, channels, PYRAMID_MAX_BYTES). The arrays are allocated, not touched,
    // so this costs no time in proportion to the store. May be published at once.
    static std::shared_ptr<PeakPyramid> allocate(const Store& store, std::optional<int64_t> base = std::nullopt);
    // The same for `frames` frames of `channels` rows, whatever store they will come from.
    static std::shared_ptr<PeakPyramid> allocate(int64_t frames, int channels,
                                                 std::optional<int64_t> base = std::nullopt);

    // Fills the levels in place from `covered_frames` to the end, reading the store
    // once in chunks of PYRAMID_BUILD_CHUNK_FRAMES (rounded down to the base) and
    // calling `progress` after each. Returns true when complete, false when `token`
    // was found set at a chunk boundary; a later call resumes where this one ended
    // and gives the arrays of an uninterrupted scan. Frames a store cannot give (a file
    // cut short since it was opened) count as silence. A read failure propagates and
    // leaves the pyramid partial and resumable. One writer at a time.
    bool scan(const Store& store, const CancelToken* token = nullptr, const ScanProgress& progress = {});

    // `allocate` followed by `scan` to the end (partial only when `token` stopped it).
    static std::shared_ptr<PeakPyramid> build(const Store& store, std::optional<int64_t> base = std::nullopt,
                                              const ScanProgress& progress = {},
                                              const CancelToken* token = nullptr);

    // A new complete pyramid over every current frame of `store`, which has grown
    // since this pyramid was made; equal to a fresh `build`. Keeps this pyramid's final
    // full-bucket columns (one copy of them) and reads and reduces only the frames from
    // the last partial bucket on, so repeated growth costs the new frames, not a rescan
    // of the store. Keeps the base unless the grown store needs a coarser one to stay
    // within PYRAMID_MAX_BYTES (the old levels of that bucket and above are still
    // reused). This pyramid is not changed, so readers holding it keep drawing.
    std::shared_ptr<PeakPyramid> extend(const Store& store) const;

    // The first half of `extend`: a pyramid for `frames` frames of this pyramid's
    // channels holding the columns extend keeps and nothing more, for the caller to
    // fill with `fill` and `scan`. This pyramid is not changed.
    std::shared_ptr<PeakPyramid> grown(int64_t frames) const;

    // Reduces `samples`, the store's frames from `covered_frames` on, from memory
    // instead of reading them back: whole buckets of them, or all of them when they
    // reach `frames`, which then completes the pyramid. Returns the frames taken (0
    // when the channels differ or the samples run past `frames`); the rest is left to
    // a later `fill` or `scan`. The levels equal those a scan makes. One writer at a time.
    int64_t fill(ConstBlockView samples);

    // A new complete pyramid over this one's frames for a store that now holds only
    // the first `held` of them, the rest reading as silence: this pyramid's whole
    // columns below `held`, then silence. `held_tail` holds the frames from the start
    // of the column the cut falls in up to `held` (fewer read as silence). This
    // pyramid is not changed, so readers holding it keep drawing.
    std::shared_ptr<PeakPyramid> silenced_from(int64_t held, ConstBlockView held_tail) const;
    // The level to draw at `frames_per_col`: the coarsest level with a bucket not above
    // it that has a filled column, cut to its filled columns (a view, not a copy);
    // nothing when no level qualifies.
    std::optional<PeakLevel> level_for(double frames_per_col) const;

    int64_t base() const { return _base; }
    int channels() const { return _channels; }
    // Frames the levels were made for.
    int64_t frames() const { return _frames; }
    size_t level_count() const { return _levels.size(); }
    // Full column count of level k (readers bound their reads by `filled` instead).
    int64_t level_columns(size_t k) const { return _levels.at(k).mins.frames(); }
    // Leading columns of level k that hold final values.
    int64_t filled(size_t k) const { return _filled[k].load(std::memory_order_acquire); }
    // Level k cut to its filled columns.
    PeakLevel level(size_t k) const;
    // Every level cut to its filled columns, finest first.
    std::vector<PeakLevel> levels() const;
    // Frames from the store's start whose level-0 columns hold final values.
    int64_t covered_frames() const { return _covered_frames.load(std::memory_order_acquire); }
    bool complete() const { return _complete.load(std::memory_order_acquire); }
    bool is_partial() const { return !complete(); }
    // How many times the store's frames were found changed since its first pyramid: 0,
    // one more for each `silenced_from`. Lets a drawing cached from a complete pyramid
    // tell it from its replacement over the same frames.
    int64_t revision() const { return _revision; }

private:
    PeakPyramid(int64_t base, int channels, int64_t frames);
    int64_t reduce_chunk_into_level0(const Store& store, int64_t pos, int64_t n, Block& window);
    void finish();
    std::shared_ptr<PeakPyramid> grown_for(int64_t frames, int channels) const;
    // Copies into `next` (same buckets) every filled column of this pyramid that spans
    // whole buckets below `old_frames`, and marks them filled and covered.
    void keep_whole_columns(PeakPyramid& next, int64_t old_frames) const;
    void _derive_upper(bool final);

    int64_t _base;
    int _channels = 0;
    int64_t _frames = 0;
    std::vector<PeakLevelArrays> _levels;
    std::array<std::atomic<int64_t>, WF_PYRAMID_LEVELS> _filled{};
    std::atomic<int64_t> _covered_frames{0};
    std::atomic<bool> _complete{false};
    int64_t _revision = 0;
};

}  // namespace pellisar
