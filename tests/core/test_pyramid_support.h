#pragma once
// Stores and helpers shared by the pyramid and store tests.

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <limits>
#include <string_view>

#include "sample_store/peak_pyramid.h"
#include "sample_store/store.h"

namespace pellisar_test {

// Deterministic pseudo-random samples in [-1, 1) generated on demand, so a test can
// scan millions of frames without a file. It can grow (like a scratch store), count
// what is read, and call a hook before every read.
class SyntheticStore : public pellisar::Store {
public:
    SyntheticStore(int channels, int64_t frames) : Store(channels, frames) {}

    std::string_view kind() const override { return "synthetic"; }

    static float sample(int64_t channel, int64_t frame) {
        static const std::array<float, 4096> table = [] {
            std::array<float, 4096> t{};
            uint64_t x = 0x9E3779B97F4A7C15ull;
            for (auto& v : t) {
                x ^= x << 13;
                x ^= x >> 7;
                x ^= x << 17;
                v = static_cast<float>(x >> 40) / 8388608.0f - 1.0f;
            }
            return t;
        }();
        // Two lookups at different strides keep the pattern from repeating every 4096 frames.
        const uint64_t f = static_cast<uint64_t>(frame), c = static_cast<uint64_t>(channel);
        const float a = table[(f * 7 + c * 1031) & 4095];
        const float b = table[((f >> 12) * 13 + c * 17) & 4095];
        return 0.75f * a + 0.25f * b;
    }

    int64_t read_into(int64_t offset, pellisar::BlockView out) const override {
        if (before_read) before_read(offset);
        lowest_read = std::min(lowest_read.load(), offset);
        frames_read += out.frames;
        for (int64_t c = 0; c < channels(); ++c) {
            float* row = out.row(c);
            for (int64_t i = 0; i < out.frames; ++i) row[i] = sample(c, offset + i);
        }
        return out.frames;
    }

    void grow_to(int64_t frames) { publish_frames(frames); }
    void reset_counters() {
        frames_read = 0;
        lowest_read = std::numeric_limits<int64_t>::max();
    }

    std::function<void(int64_t offset)> before_read;
    mutable std::atomic<int64_t> frames_read{0};
    mutable std::atomic<int64_t> lowest_read{std::numeric_limits<int64_t>::max()};
};

// Every level of two pyramids holds the same shape, counts and values.
inline void expect_same_pyramid(const pellisar::PeakPyramid& got, const pellisar::PeakPyramid& want) {
    ASSERT_EQ(got.base(), want.base());
    ASSERT_EQ(got.level_count(), want.level_count());
    EXPECT_EQ(got.covered_frames(), want.covered_frames());
    EXPECT_EQ(got.complete(), want.complete());
    for (size_t k = 0; k < got.level_count(); ++k) {
        const pellisar::PeakLevel a = got.level(k), b = want.level(k);
        ASSERT_EQ(a.bucket, b.bucket) << "level " << k;
        ASSERT_EQ(a.columns(), b.columns()) << "level " << k;
        ASSERT_EQ(a.mins.channels, b.mins.channels);
        for (int64_t c = 0; c < a.mins.channels; ++c) {
            for (int64_t j = 0; j < a.columns(); ++j) {
                if (a.mins.at(c, j) != b.mins.at(c, j) || a.maxs.at(c, j) != b.maxs.at(c, j)) {
                    ADD_FAILURE() << "level " << k << " channel " << c << " column " << j << ": (" << a.mins.at(c, j)
                                  << ", " << a.maxs.at(c, j) << ") vs (" << b.mins.at(c, j) << ", "
                                  << b.maxs.at(c, j) << ")";
                    return;
                }
            }
        }
    }
}

}  // namespace pellisar_test
