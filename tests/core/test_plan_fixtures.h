#pragma once
// Small memory-store documents for the plan, region and derived-document tests, and the
// ramp, constant and sine blocks they and the kernel tests start from.
// `ramp_block` numbers every sample by its frame and channel (frame + 1000 × channel,
// exact in float), so a read shows which source frames an edit put where.

#include <cmath>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "common/block.h"
#include "helpers_dsp/wav_codec/wav_chunks.h"
#include "nodes/wave_document.h"
#include "sample_store/memory_store.h"
#include "sample_store/segment_list.h"

namespace pellisar::test {

inline float ramp_value(int64_t channel, int64_t frame) { return static_cast<float>(frame + 1000 * channel); }

inline Block ramp_block(int channels, int64_t frames) {
    Block b(channels, frames);
    for (int c = 0; c < channels; ++c)
        for (int64_t f = 0; f < frames; ++f) b.at(c, f) = ramp_value(c, f);
    return b;
}

inline Block constant_block(int channels, int64_t frames, float value) {
    Block b(channels, frames);
    b.fill(value);
    return b;
}

// A sine of `period` frames and amplitude `amp`, the same on every channel.
inline Block sine_block(int channels, int64_t frames, double period, double amp = 0.5) {
    Block b(channels, frames);
    for (int64_t f = 0; f < frames; ++f) {
        const auto v = static_cast<float>(amp * std::sin(2.0 * 3.14159265358979323846 * static_cast<double>(f) / period));
        for (int c = 0; c < channels; ++c) b.at(c, f) = v;
    }
    return b;
}

inline std::shared_ptr<const Store> memory_store(Block block) { return std::make_shared<MemoryStore>(std::move(block)); }

inline Segment whole_segment(std::shared_ptr<const Store> store) {
    Segment s;
    s.length = store->frames();
    s.store = std::move(store);
    return s;
}

inline WaveDocumentPtr make_document(Block samples, int64_t rate = 1000, std::vector<LoopRange> loops = {},
                                     std::vector<Marker> markers = {}) {
    DocumentOptions options;
    options.loops = std::move(loops);
    auto doc = std::make_shared<WaveDocument>(segment_list_from_store(memory_store(std::move(samples))), rate,
                                              std::move(options));
    if (!markers.empty()) doc->set_markers(std::move(markers));
    return doc;
}

inline std::vector<int64_t> marker_frames(const std::vector<Marker>& markers) {
    std::vector<int64_t> frames;
    for (const Marker& m : markers) frames.push_back(m.frame);
    return frames;
}

}  // namespace pellisar::test
