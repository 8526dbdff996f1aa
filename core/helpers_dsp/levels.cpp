#include "helpers_dsp/levels.h"

#include <cmath>

#include "common/vector_clones.h"

namespace pellisar {
namespace {

// `peak < v ? v : peak` keeps the peak when v is NaN, and is the form the compiler
// turns into a vector max.
inline float max_skipping_nan(float peak, float v) { return peak < v ? v : peak; }

}  // namespace

std::vector<float> frame_peaks(ConstBlockView region) {
    std::vector<float> peaks(static_cast<size_t>(region.frames), 0.0f);
    float* out = peaks.data();
    for (int64_t c = 0; c < region.channels; ++c) {
        const float* x = region.row(c);
        for (int64_t f = 0; f < region.frames; ++f) out[f] = max_skipping_nan(out[f], std::abs(x[f]));
    }
    return peaks;
}

namespace {

// The largest |x[f]|, NaN skipped, from independent running maxima over lanes of
// the row (a single running maximum is a serial chain the compiler cannot widen);
// the maximum does not depend on the order it is taken in.
PELLISAR_VECTOR_CLONES
float row_peak(const float* x, int64_t n) {
    constexpr int64_t LANES = 16;
    float lanes[LANES] = {};
    int64_t f = 0;
    for (; f + LANES <= n; f += LANES)
        for (int64_t k = 0; k < LANES; ++k) lanes[k] = max_skipping_nan(lanes[k], std::abs(x[f + k]));
    float peak = 0.0f;
    for (; f < n; ++f) peak = max_skipping_nan(peak, std::abs(x[f]));
    for (const float lane : lanes) peak = max_skipping_nan(peak, lane);
    return peak;
}

}  // namespace

std::vector<float> channel_peaks(ConstBlockView region) {
    std::vector<float> peaks(static_cast<size_t>(region.channels), 0.0f);
    for (int64_t c = 0; c < region.channels; ++c) peaks[static_cast<size_t>(c)] = row_peak(region.row(c), region.frames);
    return peaks;
}

double block_peak(ConstBlockView region) {
    float peak = 0.0f;
    for (float p : channel_peaks(region)) peak = std::max(peak, p);
    return peak;
}

std::vector<double> channel_means(ConstBlockView region) {
    std::vector<double> sums(static_cast<size_t>(region.channels), 0.0);
    for (int64_t c = 0; c < region.channels; ++c) {
        const float* x = region.row(c);
        double sum = 0.0;
        for (int64_t f = 0; f < region.frames; ++f) sum += x[f];
        sums[static_cast<size_t>(c)] = sum;
    }
    return sums;
}

}  // namespace pellisar
