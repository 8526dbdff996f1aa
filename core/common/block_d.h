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
        : _channels(channels > 0 ? channels : 0),
          _frames(frames > 0 ? frames : 0),
          _data(static_cast<size_t>(_channels * _frames), 0.0) {}

    // A 64-bit copy of a 32-bit view. Cost: one pass.
    static BlockD from(ConstBlockView v) {
        BlockD b(v.channels, v.frames);
        for (int64_t c = 0; c < b._channels; ++c) {
            const float* src = v.row(c);
            double* dst = b.row(c);
            for (int64_t f = 0; f < b._frames; ++f) dst[f] = src[f];
        }
        return b;
    }

    // The samples rounded to 32-bit. Cost: one pass.
    Block to_block() const {
        Block out(_channels, _frames);
        for (int64_t c = 0; c < _channels; ++c) {
            const double* src = row(c);
            float* dst = out.row(c);
            for (int64_t f = 0; f < _frames; ++f) dst[f] = static_cast<float>(src[f]);
        }
        return out;
    }

    int64_t channels() const { return _channels; }
    int64_t frames() const { return _frames; }
    bool empty() const { return _frames == 0; }
    double* row(int64_t c) { return _data.data() + c * _frames; }
    const double* row(int64_t c) const { return _data.data() + c * _frames; }
    double at(int64_t c, int64_t f) const { return row(c)[f]; }
    double& at(int64_t c, int64_t f) { return row(c)[f]; }

private:
    int64_t _channels = 0;
    int64_t _frames = 0;
    std::vector<double> _data;
};

}  // namespace pellisar
