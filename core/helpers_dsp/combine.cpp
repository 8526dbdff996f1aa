/*
 * Mixes, replaces or cross-fades two blocks into a newly allocated one, leaving the inputs
 * untouched. Mixing and cross-fading share one row routine that differs only in whether a fade
 * curve is passed, and both cross-fade entry points share one function that takes gains. Products
 * and sums are formed in double and rounded to float once per sample.
 */
#include "helpers_dsp/combine.h"

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "helpers_dsp/block_shape_text.h"
#include "helpers_dsp/fades.h"

namespace pellisar {
namespace {

// out = a × ga × fall + b × gb × rise over frames [0, n), with fall[i] = rise[n − 1 − i];
// with `rise` null the two weights are 1.
void blend_row(const float* a, double ga, const float* b, double gb, const float* rise, int64_t n, float* out) {
    if (!rise) {
        for (int64_t i = 0; i < n; ++i)
            out[i] = static_cast<float>(static_cast<double>(a[i]) * ga + static_cast<double>(b[i]) * gb);
        return;
    }
    for (int64_t i = 0; i < n; ++i) {
        // Reading the curve backwards gives the fall without a second buffer: with n = 4, frame 0
        // is weighted by rise[3] and frame 3 by rise[0].
        const double fall = rise[n - 1 - i];
        out[i] = static_cast<float>(static_cast<double>(a[i]) * ga * fall +
                                    static_cast<double>(b[i]) * gb * static_cast<double>(rise[i]));
    }
}

// A copy of `tail` with its first min(frames) frames cross-faded into `head`.
Block crossfade_scaled(ConstBlockView tail, double tail_gain, ConstBlockView head, double head_gain,
                       std::string_view shape) {
    if (tail.channels != head.channels)
        throw std::invalid_argument("crossfade_pair needs blocks of one channel count, got " + shape_text(tail) +
                                    " and " + shape_text(head));
    // Frame counts may differ here, unlike in combine_blocks. A head longer than the tail is cut,
    // because the output has the tail's length.
    const int64_t n = std::min(tail.frames, head.frames);
    const std::vector<float> rise = fade_curve(n, shape);
    Block out(tail.channels, tail.frames);
    for (int64_t c = 0; c < tail.channels; ++c) {
        float* y = out.row(c);
        const float* t = tail.row(c);
        if (n > 0) blend_row(t, tail_gain, head.row(c), head_gain, rise.data(), n, y);
        // Frames past the overlap skip the fade but still take the tail's gain, so the level stays
        // consistent across the join.
        for (int64_t f = n; f < tail.frames; ++f) y[f] = static_cast<float>(static_cast<double>(t[f]) * tail_gain);
    }
    return out;
}

}  // namespace

Block combine_blocks(ConstBlockView dst, ConstBlockView src, std::string_view mode, double dst_gain,
                     double src_gain, std::string_view shape) {
    if (dst.channels != src.channels || dst.frames != src.frames)
        throw std::invalid_argument("combine_blocks needs blocks of one shape, got " + shape_text(dst) + " and " +
                                    shape_text(src));
    if (mode == COMBINE_CROSSFADE) return crossfade_scaled(dst, dst_gain, src, src_gain, shape);
    // Any unrecognised mode falls through to mixing rather than raising an error. In replace mode
    // dst supplies only the shape, and dst_gain has no effect.
    const bool replace = mode == COMBINE_REPLACE;
    Block out(dst.channels, dst.frames);
    for (int64_t c = 0; c < dst.channels; ++c) {
        if (replace) {
            const float* s = src.row(c);
            float* y = out.row(c);
            for (int64_t f = 0; f < dst.frames; ++f) y[f] = static_cast<float>(static_cast<double>(s[f]) * src_gain);
        } else {
            blend_row(dst.row(c), dst_gain, src.row(c), src_gain, nullptr, dst.frames, out.row(c));
        }
    }
    return out;
}

Block crossfade_pair(ConstBlockView tail, ConstBlockView head, std::string_view shape) {
    return crossfade_scaled(tail, 1.0, head, 1.0, shape);
}

// For a loop from 1000 to 5000, half the length is 2000; without wrap, only 1000 frames precede
// the loop, so the result is 1000. A reversed loop counts as length 0.
int64_t crossfade_limit(int64_t loop_start, int64_t loop_end, [[maybe_unused]] int64_t frames, bool wrap) {
    const int64_t length = std::max<int64_t>(0, loop_end - loop_start);
    int64_t limit = length / 2;
    if (!wrap) limit = std::min(limit, std::max<int64_t>(0, loop_start));
    return std::max<int64_t>(0, limit);
}

}  // namespace pellisar
