#pragma once
// The audio of a write as a pipeline of steps: the parts of each step are read and
// encoded on a pool of worker threads, a few steps ahead, while one writer thread
// hands the steps before them to the file in order; the wall time is then the
// writer's, as long as the workers keep ahead. Every buffer is made once per write:
// one buffer per step in flight, which the parts are encoded straight into and the
// file's writer sends to the device from (AtomicFileWriter::write_in_place), and one
// part buffer per worker, reused from step to step. The parts and their dither
// generators follow plan_step_parts, so the bytes are those of encoding each step in
// one call, whatever the threads.

#include <cstdint>
#include <functional>
#include <string>

#include "common/atomic_file.h"
#include "common/block.h"
#include "helpers_dsp/wav_codec/dither.h"

namespace pellisar {

// Returns frames [start, start + count) as a planar block of exactly the written
// channel count and `count` columns. May throw; the write then fails. Called for
// consecutive ranges in order, one call at a time, on a helper thread.
using FrameReader = std::function<Block(int64_t start, int64_t count)>;

// Fills the columns of `out` (the written channel count) with frames
// [start, start + out.frames) and returns how many it filled; fewer fails the write.
// May throw; the write then fails. Called on several threads at once, for disjoint
// ranges in no particular order, so it must be safe to call that way.
using FrameFiller = std::function<int64_t(int64_t start, BlockView out)>;

struct StepPipelineLayout {
    std::string name;  // the file's name, for error messages
    int channels = 1;
    int bits = 16;
    bool is_float = false;
    int64_t frames = 0;
    int64_t step = 1;         // frames per step
    int64_t block_align = 2;  // bytes per encoded frame
};

// Where the samples come from: exactly one of the two is set.
struct StepPipelineSource {
    const FrameReader* read = nullptr;  // one block per step, read in order
    const FrameFiller* fill = nullptr;  // each part filled on its worker
};

// Encodes frames [0, layout.frames) step by step and appends every step's bytes to
// `out`, in place; `written(frames done)` runs on the calling thread after each step
// is on the device, in order, and may throw (a cancellation) to stop the write. With
// dither, `rng` (never null then) is forked as plan_step_parts says, step after step.
// The first failure of any stage (read, short fill, encode, write, `written`) stops
// every stage, waits for what was running (the writes in flight too) and is passed
// on; nothing is written after it. A block of another shape than asked, or a fill of
// fewer frames, fails with WavError "{name} cannot be saved: the audio source gave …".
// Memory: 5 steps of encoded bytes and one part of floats per worker (plus the blocks
// a reader returns, one step each, for at most 5 steps).
void run_step_pipeline(const StepPipelineLayout& layout, const StepPipelineSource& source, bool dither,
                       DitherRng* rng, AtomicFileWriter& out, const std::function<void(int64_t)>& written);

}  // namespace pellisar
