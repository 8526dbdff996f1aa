#pragma once
// Signals and comparisons for the resampling and pitch plan tests: seeded noise,
// bit-exact block comparison and documents that declare a sample format.

#include <cstdint>
#include <cstring>
#include <random>
#include <utility>
#include <vector>

#include "common/block.h"
#include "helpers_dsp/wav_codec/wav_format.h"
#include "nodes/wave_document.h"
#include "test_plan_fixtures.h"

namespace pellisar::test {

inline Block noise_block(int channels, int64_t frames, unsigned seed, float amplitude = 0.5f) {
    std::mt19937 gen(seed);
    std::uniform_real_distribution<float> dist(-amplitude, amplitude);
    Block b(channels, frames);
    for (int c = 0; c < channels; ++c)
        for (int64_t f = 0; f < frames; ++f) b.at(c, f) = dist(gen);
    return b;
}

inline bool same_bits(const Block& a, const Block& b) {
    return a.channels() == b.channels() && a.frames() == b.frames() &&
           (a.size() == 0 || std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0);
}

// A memory-store document declaring `bits` (and float or PCM) at `rate`.
inline WaveDocumentPtr format_document(Block samples, int64_t rate, int bits, bool is_float,
                                       std::vector<LoopRange> loops = {}, std::vector<Marker> markers = {}) {
    DocumentOptions options;
    options.fmt = WavFormat{rate, static_cast<int>(samples.channels()), bits, is_float, 0, false};
    options.loops = std::move(loops);
    auto doc = std::make_shared<WaveDocument>(segment_list_from_store(memory_store(std::move(samples))), rate,
                                              std::move(options));
    if (!markers.empty()) doc->set_markers(std::move(markers));
    return doc;
}

}  // namespace pellisar::test
