/*
 * Blends a falling block into a rising one of the same shape. crossfade_part can render any
 * stretch of a longer fade, taking its weights from that stretch's place in the whole, so a long
 * fade can be built in pieces. crossfade_seam is the one-piece case with unit gains.
 */
#include "helpers_dsp/seam_crossfade.h"

#include <stdexcept>
#include <string>
#include <vector>

#include "helpers_dsp/block_shape_text.h"
#include "helpers_dsp/fades.h"

namespace pellisar {
Block crossfade_part(ConstBlockView falling, double falling_gain, ConstBlockView rising, double rising_gain,
                     int64_t total, int64_t first, std::string_view shape) {
    if (falling.channels != rising.channels || falling.frames != rising.frames)
        throw std::invalid_argument("a crossfade needs blocks of one shape, got " + shape_text(falling) + " and " +
                                    shape_text(rising));
    const int64_t n = falling.frames;
    // Comparing n with total − first avoids an overflow in first + n, and it keeps the start of
    // the mirrored slice below at 0 or more.
    if (first < 0 || n > total - first)
        throw std::invalid_argument("frames [" + std::to_string(first) + ", " + std::to_string(first + n) +
                                    ") lie outside a crossfade of " + std::to_string(total));
    const std::vector<float> rise = fade_curve_part(total, first, n, shape);
    // The falling weight of frame k is the rising weight of frame total − 1 − k.
    const std::vector<float> fall_reversed = fade_curve_part(total, total - first - n, n, shape);
    Block out(falling.channels, n);
    for (int64_t c = 0; c < falling.channels; ++c) {
        const float* a = falling.row(c);
        const float* b = rising.row(c);
        float* y = out.row(c);
        for (int64_t i = 0; i < n; ++i) {
            // Reading backwards undoes the mirroring. With total 10, first 2 and n 3, the slice
            // holds curve frames 5 to 7, so i = 0 takes frame 7, which is 10 − 1 − 2.
            const double fall = fall_reversed[static_cast<size_t>(n - 1 - i)];
            // Both products are summed in 64-bit and narrowed once.
            y[i] = static_cast<float>(static_cast<double>(a[i]) * falling_gain * fall +
                                      static_cast<double>(b[i]) * rising_gain * static_cast<double>(rise[static_cast<size_t>(i)]));
        }
    }
    return out;
}

Block crossfade_seam(ConstBlockView tail, ConstBlockView pre) {
    // Checked here as well so that the error names this function.
    if (tail.channels != pre.channels || tail.frames != pre.frames)
        throw std::invalid_argument("crossfade_seam needs blocks of one shape, got " + shape_text(tail) + " and " +
                                    shape_text(pre));
    return crossfade_part(tail, 1.0, pre, 1.0, tail.frames, 0, "sine");
}

}  // namespace pellisar
