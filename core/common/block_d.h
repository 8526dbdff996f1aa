#pragma once
// Planar 64-bit float blocks for kernels that compute in double precision: one
// contiguous buffer, one row per channel. The planners convert to `Block` once, at the end.

#include <cstdint>
#include <vector>

#include "common/block.h"

namespace pellisar {

class BlockD {
public:
    BlockD() = default;
    // Zero-filled block of the given shape (negative sizes read as 0).
    BlockD(int64_t channels, int64_t frames)
        : channels_(channels > 0 ? channels : 0),
          frames_(frames > 0 ? frames : 0),
          data_(static_cast<size_t>(channels_ * frames_), 0.0) {}

    // A 64-bit copy of a 32-bit view. Cost: one pass.
    static BlockD from(ConstBlockView v) {
        BlockD b(v.channels, v.frames);
        for (int64_t c = 0; c < b.channels_; ++c) {
            const float* src = v.row(c);
            double* dst = b.row(c);
            for (int64_t f = 0; f < b.frames_; ++f) dst[f] = src[f];
        }
        return b;
    }

    // The samples rounded to 32-bit. Cost: one pass.
    Block to_block() const {
        Block out(channels_, frames_);
        for (int64_t c = 0; c < channels_; ++c) {
            const double* src = row(c);
            float* dst = out.row(c);
            for (int64_t f = 0; f < frames_; ++f) dst[f] = static_cast<float>(src[f]);
        }
        return out;
    }

    int64_t channels() const { return channels_; }
    int64_t frames() const { return frames_; }
    bool empty() const { return frames_ == 0; }
    double* row(int64_t c) { return data_.data() + c * frames_; }
    const double* row(int64_t c) const { return data_.data() + c * frames_; }
    double at(int64_t c, int64_t f) const { return row(c)[f]; }
    double& at(int64_t c, int64_t f) { return row(c)[f]; }

private:
    int64_t channels_ = 0;
    int64_t frames_ = 0;
    std::vector<double> data_;
};

}  // namespace pellisar
