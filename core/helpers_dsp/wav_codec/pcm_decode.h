#pragma once
// Decoding of interleaved WAV sample bytes into 32-bit floats. One decoder per
// supported width, chosen once per call; the inner loops run over contiguous memory.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "common/block.h"

namespace pellisar {

// True for the widths the decoders read: PCM 8/16/24/32 and float 32/64.
bool decodable_width(int bits, bool is_float);

// Decodes `frames` interleaved frames of `src` into the rows of `out`, which must
// have `out.channels` ≥ channels and ≥ frames columns. Each sample takes bits/8 bytes,
// or `container_bytes` (> bits/8) with the sample in the container's most significant
// bytes; 0 means packed. Precondition: decodable_width(bits, is_float).
void decode_to_planar(const uint8_t* src, int64_t frames, int channels, int bits, bool is_float,
                      BlockView out, int container_bytes = 0);

// Decodes every whole sample of `nbytes` bytes, keeping the interleaved order.
// Raises WavError "Unsupported float bit depth: {bits}" / "Unsupported PCM bit depth: {bits}".
std::vector<float> decode_interleaved(const uint8_t* src, size_t nbytes, int bits, bool is_float);

}  // namespace pellisar
