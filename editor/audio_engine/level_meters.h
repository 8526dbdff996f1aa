#pragma once
// Output level accumulators shared by the audio callback (which adds to them) and the
// GUI thread (which takes and clears them). Every word is atomic and taken by exchange,
// so neither side waits for the other; a buffer's contribution may land in the next
// reading or be lost to a concurrent clear, which a level display tolerates.

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

#include "app_constants/services_constants.h"

namespace pellisar {

struct Levels {
    std::vector<double> peaks;
    std::vector<double> rms;
};

class LevelMeters {
public:
    static constexpr int CHANNELS = AUDIO_OUTPUT_CHANNELS;

    // Folds one block's per-channel peak and sum of squares, over `frames` frames, in.
    // Lock-free; called by the audio callback.
    void add(const std::array<double, CHANNELS>& peaks, const std::array<double, CHANNELS>& sumsq,
             int64_t frames);
    // Peaks and root mean squares since the last take, then clears; zeros without frames.
    Levels take();
    void reset();

private:
    std::array<std::atomic<double>, CHANNELS> _meter_peak{};
    std::array<std::atomic<double>, CHANNELS> _meter_sumsq{};
    std::atomic<int64_t> _meter_frames{0};
};

}  // namespace pellisar
