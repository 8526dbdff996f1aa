#pragma once
// The fade heart: a rising or falling curve of a named shape over a range, materialised
// chunk by chunk. The quick fades of the edit row run it through their modal job.

#include <cstdint>
#include <string>

#include "common/block.h"
#include "helpers_dsp/fades.h"
#include "operations/heart.h"

namespace pellisar {


// The value key of the curve's shape (text; FADE_SHAPE_DEFAULT when absent).
inline constexpr const char* FADE_HEART_KEY_SHAPE = "shape";

// Multiplies every channel of `chunk`, which starts `offset` frames into a fade of
// `length` frames, by the rising curve of `shape` (reversed for a fade out). Only the
// chunk's own positions of the curve are computed.
Block fade_chunk(ConstBlockView chunk, int64_t offset, int64_t length, FadeDirection direction,
                 const std::string& shape);

// The fade over `call.range` (which must lie in the file) as one materialised edit.
HeartResult fade_heart(const WaveDocument& doc, const HeartCall& call, FadeDirection direction);
HeartResult fade_in_heart(const WaveDocument& doc, const HeartCall& call);
HeartResult fade_out_heart(const WaveDocument& doc, const HeartCall& call);

}  // namespace pellisar
