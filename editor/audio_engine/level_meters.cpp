/*
 * Keeps a running peak, a sum of squares and a frame count that the audio callback adds to and the
 * GUI thread swaps for zero. Each word is atomic on its own, with no order between them.
 */
#include "audio_engine/level_meters.h"

#include <cmath>

namespace pellisar {

void LevelMeters::add(const std::array<double, CHANNELS>& peaks, const std::array<double, CHANNELS>& sumsq,
                      int64_t frames) {
    for (int c = 0; c < CHANNELS; ++c) {
        double held = _meter_peak[c].load(std::memory_order_relaxed);
        // A failed exchange reloads `held`, so the loop ends once this peak is stored or a larger
        // one is already there.
        while (peaks[c] > held &&
               !_meter_peak[c].compare_exchange_weak(held, peaks[c], std::memory_order_relaxed)) {
        }
        _meter_sumsq[c].fetch_add(sumsq[c], std::memory_order_relaxed);
    }
    _meter_frames.fetch_add(frames, std::memory_order_relaxed);
}

Levels LevelMeters::take() {
    const int64_t frames = _meter_frames.exchange(0, std::memory_order_relaxed);
    Levels levels{std::vector<double>(CHANNELS, 0.0), std::vector<double>(CHANNELS, 0.0)};
    for (int c = 0; c < CHANNELS; ++c) {
        const double peak = _meter_peak[c].exchange(0.0, std::memory_order_relaxed);
        const double sumsq = _meter_sumsq[c].exchange(0.0, std::memory_order_relaxed);
        // Checked after the exchanges, so the words are cleared even when zeros are returned.
        if (frames <= 0) continue;
        levels.peaks[c] = peak;
        // A sum of 2.0 over 8 frames gives sqrt(0.25) = 0.5.
        levels.rms[c] = std::sqrt(std::max(0.0, sumsq) / static_cast<double>(frames));
    }
    return levels;
}

void LevelMeters::reset() {
    _meter_frames.store(0, std::memory_order_relaxed);
    for (int c = 0; c < CHANNELS; ++c) {
        _meter_peak[c].store(0.0, std::memory_order_relaxed);
        _meter_sumsq[c].store(0.0, std::memory_order_relaxed);
    }
}

}  // namespace pellisar
