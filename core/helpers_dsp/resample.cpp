/*
 * Converts planar blocks between sample rates and predicts the length of the result. Both
 * converters and the predictor check the rates first, then return early for equal rates or under
 * two frames. Past that, the build constant HAS_SIGNAL_ROUTINES selects the polyphase filter or
 * the linear fallback, and each has its own rounding of the frame count.
 */
#include "helpers_dsp/resample.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

#include "common/core_constants.h"
#include "helpers_dsp/polyphase.h"
#include "helpers_dsp/resample_ratio.h"

namespace pellisar {
namespace {

void check_rates(int64_t src_rate, int64_t dst_rate) {
    if (src_rate <= 0 || dst_rate <= 0)
        throw std::invalid_argument("Sample rates must be positive, got " + std::to_string(src_rate) + " and " +
                                    std::to_string(dst_rate));
}

// frames × dst ÷ src to the nearest whole number, exact halves to the even one.
int64_t scaled_frames_half_even(int64_t frames, int64_t src_rate, int64_t dst_rate) {
    // The product of two 64-bit values can exceed 64 bits, so it is formed in 128.
    const __int128 num = static_cast<__int128>(frames) * dst_rate;
    __int128 q = num / src_rate;
    const __int128 twice_rem = 2 * (num % src_rate);
    // Comparing twice the remainder with the divisor keeps the test exact. At 2 to 1, 3 frames
    // give q = 1 with a tie and go up to 2, while 5 frames give q = 2 with a tie and stay at 2.
    if (twice_rem > src_rate || (twice_rem == src_rate && q % 2 != 0)) ++q;
    return static_cast<int64_t>(q);
}

}  // namespace

Block resample_quality(ConstBlockView samples, int64_t src_rate, int64_t dst_rate) {
    check_rates(src_rate, dst_rate);
    if (src_rate == dst_rate || samples.frames < 2) return Block::copy_of(samples);
    if constexpr (!HAS_SIGNAL_ROUTINES) return resample_linear(samples, src_rate, dst_rate);
    const ResampleRatio ratio = resample_ratio(src_rate, dst_rate);
    return PolyphaseResampler(ratio.up, ratio.down).resample(samples);
}

// Must follow the same branches as resample_quality, since callers may size buffers from it. The
// filter path rounds up, the fallback rounds half to even.
int64_t resampled_frames(int64_t frames, int64_t src_rate, int64_t dst_rate) {
    check_rates(src_rate, dst_rate);
    if (src_rate == dst_rate || frames < 2) return std::max<int64_t>(0, frames);
    if constexpr (!HAS_SIGNAL_ROUTINES) return std::max<int64_t>(1, scaled_frames_half_even(frames, src_rate, dst_rate));
    const ResampleRatio ratio = resample_ratio(src_rate, dst_rate);
    const __int128 up = static_cast<__int128>(frames) * ratio.up;
    return static_cast<int64_t>((up + ratio.down - 1) / ratio.down);
}

Block resample_linear(ConstBlockView samples, int64_t src_rate, int64_t dst_rate) {
    check_rates(src_rate, dst_rate);
    const int64_t frames = samples.frames;
    if (src_rate == dst_rate || frames < 2) return Block::copy_of(samples);
    const int64_t n_dst = std::max<int64_t>(1, scaled_frames_half_even(frames, src_rate, dst_rate));
    const double last = static_cast<double>(frames - 1);
    // The spacing maps last frame onto last frame: 5 frames to 3 give 4 / 2 = 2, so positions 0, 2
    // and 4.
    const double step = n_dst > 1 ? last / static_cast<double>(n_dst - 1) : 0.0;
    Block out(samples.channels, n_dst);
    for (int64_t c = 0; c < samples.channels; ++c) {
        const float* x = samples.row(c);
        float* y = out.row(c);
        for (int64_t k = 0; k < n_dst; ++k) {
            // The final position is set directly because k × step may round to just beside it.
            const double pos = k == n_dst - 1 && n_dst > 1 ? last : static_cast<double>(k) * step;
            // Stopping at frames − 2 keeps left + 1 inside the row. The final position then has a
            // fraction of 1 and takes b unblended.
            const auto left = std::min<int64_t>(static_cast<int64_t>(pos), frames - 2);
            const double frac = pos - static_cast<double>(left);
            const double a = x[left];
            const double b = x[left + 1];
            y[k] = static_cast<float>(frac >= 1.0 ? b : a + frac * (b - a));
        }
    }
    return out;
}

}  // namespace pellisar
