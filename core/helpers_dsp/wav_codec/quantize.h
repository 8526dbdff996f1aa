#pragma once
// Quantisation of float samples onto the lattice of a PCM bit depth.

#include "common/block.h"
#include "helpers_dsp/wav_codec/dither.h"

namespace pellisar {

// For bits 8, 16, 24 or 32 (scale = `pcm_scale`(bits)): optionally adds TPDF dither of
// ±1 LSB (1 ÷ scale) to every sample not already on the lattice (x × scale whole), as
// the writer does, rounds x × scale half to even, limits the codes
// to −scale … scale − 1 and returns codes ÷ scale, computed in 64-bit float. A NaN
// sample becomes code 0. For 8 to 24 bits the result lies exactly on the lattice, so an
// undithered encode at that depth reproduces the codes. Any other depth returns a copy.
// Dither draws from `rng`, or from a freshly seeded generator when it is null, in
// channel order. Cost: one pass, one row buffer.
Block quantize_to_depth(ConstBlockView block, int bits, bool dither = false, DitherRng* rng = nullptr);

}  // namespace pellisar
