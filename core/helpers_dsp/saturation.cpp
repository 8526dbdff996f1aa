/*
 * Adds harmonics by squaring or by tanh. Squaring also adds a constant offset, so the exciter
 * needs two passes: tube_dc_offsets measures the mean square over the whole region, then
 * tube_exciter_block subtracts it chunk by chunk. The soft clip needs no such pass.
 */
#include "helpers_dsp/saturation.h"

#include <algorithm>
#include <cmath>

#include "helpers_dsp/finite_or_zero.h"

namespace pellisar {

std::vector<double> tube_dc_offsets(const RegionReader& read, int64_t frames, int64_t channels, int64_t chunk_frames,
                                    const CancelToken* token, const ProgressFn& progress) {
    std::vector<double> sums(static_cast<size_t>(std::max<int64_t>(channels, 0)), 0.0);
    // A step of at least 1 guarantees that the loop advances.
    const int64_t step = std::max<int64_t>(chunk_frames, 1);
    for (int64_t start = 0; start < frames; start += step) {
        if (token) token->check("Saturate");
        const int64_t end = std::min(frames, start + step);
        const Block chunk = read(start, end);
        // Taking the smaller count keeps the index inside both the chunk and sums.
        const int64_t rows = std::min<int64_t>(chunk.channels(), channels);
        for (int64_t c = 0; c < rows; ++c) {
            const float* r = chunk.row(c);
            double s = 0.0;
            for (int64_t i = 0; i < chunk.frames(); ++i) {
                const double x = finite_or_zero(r[i]);
                s += x * x;
            }
            sums[static_cast<size_t>(c)] += s;
        }
        if (progress) progress(static_cast<double>(end) / static_cast<double>(std::max<int64_t>(1, frames)));
    }
    // Divides by the requested length, not the frames received, so a short read lowers the mean.
    const double denom = static_cast<double>(std::max<int64_t>(1, frames));
    for (double& s : sums) s /= denom;
    return sums;
}

Rows64 tube_exciter_block(ConstBlockView block, double amount, const std::vector<double>& dc) {
    Rows64 out = rows64_of(block);
    const double a = finite_or_zero(amount);
    for (size_t c = 0; c < out.size(); ++c) {
        const double offset = c < dc.size() ? finite_or_zero(dc[c]) : 0.0;
        for (double& x : out[c]) {
            const double v = finite_or_zero(x);
            // With x = 0.5, an offset of 0.125 and an amount of 1, the result is 0.5 + (0.25 −
            // 0.125) = 0.625. The sum is checked again because a huge amount can overflow even
            // from finite input.
            x = finite_or_zero(v + (v * v - offset) * a);
        }
    }
    return out;
}

Rows64 soft_clip_block(ConstBlockView block, double drive) {
    Rows64 out = rows64_of(block);
    const double d = finite_or_zero(drive);
    // A drive of 0 turns the whole block into silence.
    for (auto& row : out)
        for (double& x : row) x = std::tanh(d * finite_or_zero(x));
    return out;
}

}  // namespace pellisar
