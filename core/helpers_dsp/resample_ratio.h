#pragma once
// The rational ratio of a sample-rate change and the context a chunked resample
// reads on each side of a chunk.

#include <cstdint>

namespace pellisar {

struct ResampleRatio {
    int64_t up = 1;    // numerator: output frames per `down` input frames
    int64_t down = 1;  // denominator, at most RESAMPLE_MAX_DENOMINATOR

    bool operator==(const ResampleRatio&) const = default;
};

// dst_rate ÷ src_rate in lowest terms; when the denominator exceeds
// RESAMPLE_MAX_DENOMINATOR, the closest fraction with a denominator no larger (by
// continued fractions; of two equally close, the convergent), so the achieved rate
// may differ slightly from the one asked for. Throws std::invalid_argument for a rate
// that is not positive or a ratio that rounds to 0.
ResampleRatio resample_ratio(int64_t src_rate, int64_t dst_rate);

// Input frames of context per side of a chunk: the filter's half-length in input
// frames, ⌈10 × max(up, down) ÷ up⌉, times RESAMPLE_CONTEXT_MULT, rounded up to a
// multiple of down so every chunk boundary maps to a whole output frame.
int64_t resample_context_frames(int64_t up, int64_t down);

}  // namespace pellisar
