/*
 * Turns interleaved floats into one row per channel, copying sample by sample.
 */
#include "audio_engine/capture_frames.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace pellisar {

std::optional<Block> deinterleave_whole_frames(const void* data, size_t bytes, int channels) {
    const int64_t ch = std::max(1, channels);
    // Both divisions round down: 20 bytes over 2 channels are 5 floats, hence 2 frames.
    const int64_t frames = static_cast<int64_t>(bytes / sizeof(float)) / ch;
    if (!data || frames <= 0) return std::nullopt;
    const auto* base = static_cast<const unsigned char*>(data);
    Block block(ch, frames);
    for (int64_t f = 0; f < frames; ++f)
        for (int64_t c = 0; c < ch; ++c) {
            float v;
            // The bytes carry no alignment promise for float, hence memcpy.
            std::memcpy(&v, base + (f * ch + c) * sizeof(float), sizeof(float));
            block.at(c, f) = v;
        }
    return block;
}

}  // namespace pellisar
