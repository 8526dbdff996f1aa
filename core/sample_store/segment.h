#pragma once
// A segment: an immutable view of a range of one store, with a gain, a bias and a
// reversal applied when it is read. A change makes a new record; the store is shared.

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "common/block.h"
#include "sample_store/gain.h"
#include "sample_store/store.h"

namespace pellisar {

struct Segment {
    std::shared_ptr<const Store> store;
    int64_t offset = 0;  // lowest store frame viewed, also when reversed
    int64_t length = 0;  // frames viewed
    GainT gain = 1.0;    // multiplier; a list gives one factor per channel
    bool reversed = false;  // document position k shows store frame offset + length − 1 − k
    GainT bias = 0.0;    // added after the gain; a list gives one offset per channel

    // The store's channel count (0 without a store).
    int channels() const { return store ? store->channels() : 0; }

    // First store frame of the document piece [skip, skip + n) of this segment.
    int64_t store_start(int64_t skip, int64_t n) const { return reversed ? offset + length - skip - n : offset + skip; }

    // The piece [skip, skip + n) as a segment of its own (same store, gain, bias and
    // direction); skip and n are clamped to the segment. No audio is touched.
    Segment sub(int64_t skip, int64_t n) const;

    // n frames in document order from `skip` frames into the segment (skip below 0
    // counts as 0, n cut to what remains), gain and bias applied; a block of the
    // store's channel count, empty when nothing remains. Cost: one read of n frames.
    Block read(int64_t skip, int64_t n) const;

    // The same into the first `out.frames` columns of `out` (out.channels must equal
    // the store's channel count, out.frames ≤ length − skip): no allocation, the form
    // for chunked passes with one reused buffer. Frames a backing file could not give
    // are zeros; returns how many the store did give (out.frames when it held them all).
    int64_t read_into(int64_t skip, BlockView out) const;
};

// Applies gain factors and then bias offsets to every row of `out` in place; nothing
// for unity gain and zero bias.
void apply_gain_bias(BlockView out, const GainT& gain, const GainT& bias);

// The frames the segments play, end to end.
inline int64_t total_length(const std::vector<Segment>& segments) {
    int64_t frames = 0;
    for (const Segment& s : segments) frames += std::max<int64_t>(0, s.length);
    return frames;
}

}  // namespace pellisar
