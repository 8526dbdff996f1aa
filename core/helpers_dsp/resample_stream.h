#pragma once
// Chunk-by-chunk polyphase resampling of a long stretch: the driver tells which input
// frames to read for each block (the block plus `resample_context_frames` of context
// on each side), and each block's piece of output equals, bit for bit, the same frames
// of one `PolyphaseResampler::resample` of the whole stretch.
//
//   ResampleStream stream(up, down, input_frames, chunk);
//   while (!stream.done()) {
//       const ResampleStream::Step step = stream.next();
//       Block piece = stream.process(read(step.read_start, step.read_end));
//       ...  // an empty piece is skipped
//   }

#include <cstdint>

#include "common/block.h"
#include "helpers_dsp/polyphase.h"

namespace pellisar {

class ResampleStream {
public:
    struct Step {
        int64_t block_start;  // input frames [block_start, block_end) this step consumes
        int64_t block_end;
        int64_t read_start;   // input frames to read and hand to `process`
        int64_t read_end;
    };

    // Blocks are the largest multiple of down not above `chunk_frames`, and at least
    // down, so every block boundary maps to a whole output frame. Throws
    // std::invalid_argument for up or down below 1 or a negative input length.
    ResampleStream(int64_t up, int64_t down, int64_t input_frames, int64_t chunk_frames);

    int64_t up() const { return _resampler.up(); }
    int64_t down() const { return _resampler.down(); }
    int64_t block_frames() const { return _block_frames; }
    int64_t context_frames() const { return _context_frames; }
    int64_t input_frames() const { return _input_frames; }
    // ⌈input_frames × up ÷ down⌉, as the whole-stretch resample gives.
    int64_t output_frames() const { return _output_frames; }
    int64_t consumed_frames() const { return _position; }  // input frames done (progress)
    int64_t produced_frames() const { return _produced; }

    bool done() const { return _position >= _input_frames; }

    // The next block and its read; std::logic_error once done.
    Step next() const;

    // The output frames of the next block from `read`, input frames
    // [read_start, read_end) of `next()` (std::invalid_argument for another length),
    // then moves on. Full blocks give block × up ÷ down frames; the last block ends
    // the output at `output_frames()`. Cost: as `PolyphaseResampler::render`.
    Block process(ConstBlockView read);

private:
    PolyphaseResampler _resampler;
    int64_t _input_frames;
    int64_t _block_frames;
    int64_t _context_frames;
    int64_t _output_frames;
    int64_t _position = 0;
    int64_t _produced = 0;
};

}  // namespace pellisar
