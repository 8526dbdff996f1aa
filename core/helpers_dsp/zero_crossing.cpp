#include "helpers_dsp/zero_crossing.h"

#include <algorithm>
#include <limits>
#include <vector>

namespace pellisar {
namespace {

struct SearchWindow {
    int64_t lo;
    int64_t hi;  // exclusive
};

SearchWindow search_window(int64_t frames, int64_t frame, int64_t window) {
    // Clamped to the length first, so a huge window cannot overflow frame + window.
    window = std::clamp<int64_t>(window, 0, frames);
    return {std::max<int64_t>(0, frame - window), std::min(frames, frame + window + 1)};
}

// −1, 0 or +1; NaN for a NaN sample, so that it never makes a crossing.
double sign_of(double x) {
    if (x > 0.0) return 1.0;
    if (x < 0.0) return -1.0;
    if (x == 0.0) return 0.0;
    return std::numeric_limits<double>::quiet_NaN();
}

// Sign of the channel mean per frame of [lo, hi); the sum has the mean's sign.
std::vector<double> window_mono_signs(ConstBlockView samples, SearchWindow w) {
    std::vector<double> sum(static_cast<size_t>(w.hi - w.lo), 0.0);
    for (int64_t c = 0; c < samples.channels; ++c) {
        const float* x = samples.row(c) + w.lo;
        for (size_t i = 0; i < sum.size(); ++i) sum[i] += x[i];
    }
    for (double& s : sum) s = sign_of(s);
    return sum;
}

}  // namespace

int64_t find_zero_crossing(ConstBlockView samples, int64_t frame, int64_t window) {
    const int64_t frames = samples.frames;
    frame = std::clamp<int64_t>(frame, 0, frames);
    if (frame == 0 || frame == frames || samples.channels == 0) return frame;
    const SearchWindow w = search_window(frames, frame, window);
    const std::vector<double> sign = window_mono_signs(samples, w);
    int64_t best = frame;
    int64_t best_distance = std::numeric_limits<int64_t>::max();
    for (int64_t i = w.lo; i + 1 < w.hi; ++i) {
        const double product = sign[static_cast<size_t>(i - w.lo)] * sign[static_cast<size_t>(i + 1 - w.lo)];
        if (!(product <= 0.0)) continue;
        const int64_t candidate = i + 1;
        const int64_t distance = candidate > frame ? candidate - frame : frame - candidate;
        // Candidates rise: strictly nearer keeps the earlier of two equally near, and
        // past `frame` they only get farther.
        if (candidate > frame && distance >= best_distance) break;
        if (distance < best_distance) {
            best = candidate;
            best_distance = distance;
        }
    }
    return best;
}

int64_t find_zero_crossing_read(const FrameReadFn& read_fn, int64_t frames, int64_t frame, int64_t window) {
    frames = std::max<int64_t>(0, frames);
    frame = std::clamp<int64_t>(frame, 0, frames);
    if (frame == 0 || frame == frames) return frame;
    const SearchWindow w = search_window(frames, frame, window);
    const Block block = read_fn(w.lo, w.hi);
    if (block.frames() < 2) return frame;
    const int64_t local = find_zero_crossing(block, frame - w.lo, window);
    if (local <= 0 || local >= block.frames()) return frame;
    return w.lo + local;
}

}  // namespace pellisar
