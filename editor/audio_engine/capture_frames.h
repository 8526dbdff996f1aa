#pragma once
// Turning the bytes a capture device queued into a planar block.

#include <cstddef>
#include <optional>

#include "common/block.h"

namespace pellisar {

// De-interleaves `bytes` bytes of 32-bit floats over max(1, channels) channels; only
// whole frames count (a trailing partial frame is dropped). Absent without a whole frame.
std::optional<Block> deinterleave_whole_frames(const void* data, size_t bytes, int channels);

}  // namespace pellisar
