#pragma once
// Fixtures of the chunked filter plan tests: a store that records every read, so a
// test sees which frames a planner touched, documents over it, and comparisons.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "common/block.h"
#include "nodes/edit_commands.h"
#include "nodes/wave_document.h"
#include "sample_store/segment_list.h"
#include "sample_store/store.h"

namespace pellisar::test {

// The sample rate of the plan suites' documents.
inline constexpr int64_t RATE = 48000;

// Frames [offset, offset + frames) of one store read.
struct StoreRead {
    int64_t offset = 0;
    int64_t frames = 0;
    bool operator==(const StoreRead&) const = default;
};

// A block in RAM whose reads are recorded in order.
class RecordingStore final : public Store {
public:
    explicit RecordingStore(Block block)
        : Store(static_cast<int>(block.channels()), block.frames()), _block(std::move(block)) {}
    std::string_view kind() const override { return "memory"; }
    int64_t read_into(int64_t offset, BlockView out) const override {
        {
            std::scoped_lock lock(_mutex);
            _reads.push_back({offset, out.frames});
        }
        for (int64_t c = 0; c < channels(); ++c) std::copy_n(_block.row(c) + offset, out.frames, out.row(c));
        return out.frames;
    }
    std::vector<StoreRead> reads() const {
        std::scoped_lock lock(_mutex);
        return _reads;
    }
    void forget_reads() const {
        std::scoped_lock lock(_mutex);
        _reads.clear();
    }

private:
    Block _block;
    mutable std::mutex _mutex;
    mutable std::vector<StoreRead> _reads;
};

struct RecordedDocument {
    std::shared_ptr<RecordingStore> store;
    WaveDocumentPtr doc;
};

inline RecordedDocument recorded_document(Block samples, int64_t rate) {
    auto store = std::make_shared<RecordingStore>(std::move(samples));
    Segment whole;
    whole.length = store->frames();
    whole.store = store;
    auto content = std::make_shared<const SegmentList>(std::vector<Segment>{whole}, store->channels());
    return {store, std::make_shared<WaveDocument>(std::move(content), rate)};
}

// A sum of sines (frequency in Hz, amplitude) at `rate`, with a different phase per channel.
inline Block tones_block(int channels, int64_t frames, int64_t rate,
                         const std::vector<std::pair<double, double>>& tones) {
    Block b(channels, frames);
    for (int c = 0; c < channels; ++c)
        for (int64_t f = 0; f < frames; ++f) {
            double v = 0.0;
            for (const auto& [hz, amp] : tones) {
                const double t = static_cast<double>(f) / static_cast<double>(rate);
                v += amp * std::sin(2.0 * 3.14159265358979323846 * hz * t + 0.7 * c);
            }
            b.at(c, f) = static_cast<float>(v);
        }
    return b;
}

// Deterministic noise in (−amp, amp), a different sequence per channel.
inline Block lcg_noise_block(int channels, int64_t frames, double amp, uint32_t seed = 1) {
    Block b(channels, frames);
    uint32_t x = seed;
    for (int c = 0; c < channels; ++c)
        for (int64_t f = 0; f < frames; ++f) {
            x = x * 1664525u + 1013904223u;
            b.at(c, f) = static_cast<float>(amp * (static_cast<double>(x >> 8) / 8388608.0 - 1.0));
        }
    return b;
}

// The edit's new audio over [start, end).
inline Block after_audio(const ContentEdit& edit, int64_t start, int64_t end) { return edit.after()->read(start, end); }

// Largest |a − b| over two blocks of one shape.
inline double max_difference(const Block& a, const Block& b) {
    EXPECT_EQ(a.channels(), b.channels());
    EXPECT_EQ(a.frames(), b.frames());
    double worst = 0.0;
    for (int64_t c = 0; c < std::min(a.channels(), b.channels()); ++c)
        for (int64_t f = 0; f < std::min(a.frames(), b.frames()); ++f)
            worst = std::max(worst, std::abs(static_cast<double>(a.at(c, f)) - b.at(c, f)));
    return worst;
}

// Largest |sample| of row `c` over frames [from, to).
inline double row_peak(const Block& b, int64_t c, int64_t from, int64_t to) {
    double peak = 0.0;
    for (int64_t f = from; f < to; ++f) peak = std::max(peak, std::abs(static_cast<double>(b.at(c, f))));
    return peak;
}

// The amplitude of a steady sine in row `c` over frames [from, to): √(2·mean(x²)),
// exact over whole periods.
inline double sine_amplitude(const Block& b, int64_t c, int64_t from, int64_t to) {
    double sum = 0.0;
    for (int64_t f = from; f < to; ++f) sum += static_cast<double>(b.at(c, f)) * b.at(c, f);
    return std::sqrt(2.0 * sum / static_cast<double>(to - from));
}

}  // namespace pellisar::test
