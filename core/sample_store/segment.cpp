/*
 * Turns a segment record into samples. A read maps the requested piece to store frames, has the
 * store fill the block, zeroes what did not arrive, reverses the rows if needed and applies gain,
 * then bias. Cutting a segment only produces a narrower record that shares the store.
 */
#include "sample_store/segment.h"

#include <algorithm>

namespace pellisar {
namespace {

void scale_rows(BlockView out, const ChannelFactors& g) {
    for (int64_t c = 0; c < out.channels; ++c) {
        const float k = g[c];
        float* row = out.row(c);
        for (int64_t f = 0; f < out.frames; ++f) row[f] *= k;
    }
}

void offset_rows(BlockView out, const ChannelFactors& d) {
    for (int64_t c = 0; c < out.channels; ++c) {
        const float k = d[c];
        float* row = out.row(c);
        for (int64_t f = 0; f < out.frames; ++f) row[f] += k;
    }
}

}  // namespace

void apply_gain_bias(BlockView out, const GainT& gain, const GainT& bias) {
    if (out.frames == 0) return;
    // Gain goes first because the bias is not multiplied: 0.5 with gain 2 and bias 0.1 gives 1.1.
    if (!gain_is_unity(gain)) scale_rows(out, gain_factor(gain, out.channels));
    if (!bias_is_zero(bias)) offset_rows(out, bias_factor(bias, out.channels));
}

Segment Segment::sub(int64_t skip, int64_t n) const {
    skip = std::clamp<int64_t>(skip, 0, length);
    n = std::clamp<int64_t>(n, 0, length - skip);
    Segment piece = *this;
    // Must use the old length, so it runs before the length is replaced. A reversed segment at
    // offset 100, length 50, cut at skip 10 for 20 frames starts at store frame 120.
    piece.offset = store_start(skip, n);
    piece.length = n;
    return piece;
}

Block Segment::read(int64_t skip, int64_t n) const {
    skip = std::max<int64_t>(skip, 0);
    n = std::min(std::max<int64_t>(n, 0), std::max<int64_t>(length - skip, 0));
    Block out(channels(), n);
    if (n > 0) read_into(skip, out.view());
    return out;
}

int64_t Segment::read_into(int64_t skip, BlockView out) const {
    const int64_t n = out.frames;
    if (n <= 0) return 0;
    const int64_t got = store ? std::max<int64_t>(0, store->read_into(store_start(skip, n), out)) : 0;
    // A backing file that ended early: keep the shape, silence the missing frames.
    for (int64_t c = 0; c < out.channels && got < n; ++c) std::fill(out.row(c) + got, out.row(c) + n, 0.0f);
    // Reversing after the fill puts frames missing at the store's end at the start of the piece.
    if (reversed)
        for (int64_t c = 0; c < out.channels; ++c) std::reverse(out.row(c), out.row(c) + n);
    apply_gain_bias(out, gain, bias);
    return got;
}

}  // namespace pellisar
