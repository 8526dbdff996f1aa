#pragma once
// Encoding planar float blocks into interleaved WAV sample bytes: IEEE float 32/64
// unchanged, or PCM 8/16/24/32 with optional TPDF dither, rounding half to even
// and clipping to the code range. The encoder is chosen once per call; the inner
// loop is branch-free per sample.

#include <cstdint>
#include <vector>

#include "common/block.h"
#include "helpers_dsp/wav_codec/dither.h"

namespace pellisar {

// Raises WavError "Unsupported float bit depth for writing: {bits}" or
// "Unsupported PCM bit depth for writing: {bits}" for widths the encoders lack.
void check_encodable(int bits, bool is_float);

// Interleaved data bytes of `samples` (channel 0 first in each frame). Dither is
// added only to PCM below 32 bits, and never to a sample whose x × scale is
// already a whole code, so audio that came from the target depth stays bit-exact
// through any number of saves. A null `rng` with dither uses a freshly,
// unpredictably seeded generator. NaN encodes as 0. Cost: one pass, frames ×
// channels × bytes of output.
std::vector<uint8_t> encode_pcm(ConstBlockView samples, int bits, bool is_float, bool dither = false,
                                DitherRng* rng = nullptr);

// encode_pcm into `out` (resized to the encoded length), reusing its storage.
void encode_pcm_into(ConstBlockView samples, int bits, bool is_float, bool dither, DitherRng* rng,
                     std::vector<uint8_t>& out);

// Bytes `samples` encode to at `bits` bits.
int64_t encoded_bytes(ConstBlockView samples, int bits);

// encode_pcm into `dst`, which holds encoded_bytes(samples, bits) bytes; not one byte
// outside them is written, so disjoint frame ranges can be encoded at the same time.
void encode_pcm_to(ConstBlockView samples, int bits, bool is_float, bool dither, DitherRng* rng, uint8_t* dst);

}  // namespace pellisar
