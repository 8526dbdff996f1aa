#pragma once
// Impulse-response convolution over audio read piece by piece and handed on chunk by
// chunk: the arithmetic of `convolve_ir` without holding the audio, the 64-bit wet
// signal or the output whole. The wet peak must be known before the first output
// sample, so the audio goes through twice: the first pass measures the audio's and
// the whole wet signal's peaks, the second convolves again and mixes (a wet-only mix
// needs only one: `convolve_ir_wet_streamed`). Both passes split the signal into
// chunks that run on the cores; each wet sample comes out the same in both passes and
// whatever thread computes it.

#include <cstdint>
#include <functional>

#include "common/block.h"

namespace pellisar {

struct ConvolveIrOptions {
    double mix = 1.0;       // wet share, clamped to 0..1
    double wet_gain = 1.0;  // linear
    bool normalise = true;  // wet peak (tail included) scaled to the audio's peak
    bool keep_tail = true;  // N + M − 1 output frames, else N
};

// How the work is cut; 0 picks the default. Results do not depend on `chunk_blocks`
// or `workers`, and on `partition` only by rounding.
struct ConvolveIrLayout {
    int64_t partition = 0;     // frames per response partition (convolution_partition)
    int64_t chunk_blocks = 0;  // partitions of output per chunk (about 2^18 frames)
    int64_t workers = 0;       // threads making chunks (one per core but the caller's)
};

// Fills every sample of `out` with audio frames [start, start + out.frames), a range
// that lies within the audio. Called from several threads at once.
using AudioReader = std::function<void(int64_t start, BlockView out)>;
// Takes the next chunk of the output (all channels), in order, on the calling thread;
// the samples are reused once it returns, so it copies what it keeps.
using OutputSink = std::function<void(ConstBlockView chunk)>;

// Output frames for n audio and m response frames (both ≥ 1).
int64_t convolve_ir_frames(int64_t n, int64_t m, bool keep_tail);

// Convolves `frames` (≥ 1) frames of `channels` channels read through `read` with
// `response` (the same channel count, ≥ 1 frame; std::invalid_argument "convolve_ir
// needs matching channels, got {a} and {b}" otherwise) and hands the 32-bit result to
// `sink` in chunks; `between_passes` runs on the calling thread after the peak pass
// (its exception ends the run before any output). Exceptions of the reader or the
// sink end the run and propagate. Cost: two convolutions of the audio (see
// PartitionedConvolver); memory: a chunk of audio and output per core, nothing in
// proportion to the audio's length.
void convolve_ir_streamed(int64_t channels, int64_t frames, const AudioReader& read, ConstBlockView response,
                          const ConvolveIrOptions& options, const OutputSink& sink,
                          const std::function<void()>& between_passes = {}, const ConvolveIrLayout& layout = {});

// What the one pass of `convolve_ir_wet_streamed` found.
struct WetPass {
    double scale = 1.0;     // the factor the wet signal takes: wet gain, times the peak ratio with `normalise`
    double wet_peak = 0.0;  // the largest |wet| of the whole result, tail included
};

// For a wet-only mix: the wet signal in one pass, unscaled, each sample clamped into
// the 32-bit range (a non-finite one is 0), `keep_tail` setting its length as above
// (`mix` is not read). Returns the factor that `convolve_ir_streamed` with a mix of 1
// applies to it: scaled by `scale` in 32-bit arithmetic, the result is that output to
// within a 32-bit rounding or two (the wet value's, the factor's and the product's),
// while the audio goes through once instead of twice. Failures as there. Cost: one convolution of the audio; memory as there.
WetPass convolve_ir_wet_streamed(int64_t channels, int64_t frames, const AudioReader& read, ConstBlockView response,
                                 const ConvolveIrOptions& options, const OutputSink& sink,
                                 const ConvolveIrLayout& layout = {});

}  // namespace pellisar
