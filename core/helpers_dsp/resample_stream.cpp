/*
 * Cuts a long resample into blocks that join without seams. The constructor fixes block size,
 * context and total output length; next() derives the current read from the position without
 * moving it, and process() renders that block and advances. Blocks must therefore be fed in order,
 * each with exactly the frames next() names.
 */
#include "helpers_dsp/resample_stream.h"

#include <algorithm>
#include <stdexcept>
#include <string>

#include "helpers_dsp/resample_ratio.h"

namespace pellisar {

ResampleStream::ResampleStream(int64_t up, int64_t down, int64_t input_frames, int64_t chunk_frames)
    : _resampler(up, down), _input_frames(input_frames) {
    if (input_frames < 0)
        throw std::invalid_argument("A resampled stretch cannot have " + std::to_string(input_frames) + " frames");
    const int64_t d = _resampler.down();
    // With down = 147, a chunk of 1000 becomes 6 × 147 = 882, and a chunk of 100 is raised to 147.
    _block_frames = std::max(d, chunk_frames / d * d);
    _context_frames = resample_context_frames(_resampler.up(), d);
    _output_frames = _resampler.output_frames(input_frames);
}

ResampleStream::Step ResampleStream::next() const {
    if (done()) throw std::logic_error("The resampled stretch is complete");
    const int64_t end = std::min(_input_frames, _position + _block_frames);
    return {_position, end, std::max<int64_t>(0, _position - _context_frames),
            std::min(_input_frames, end + _context_frames)};
}

Block ResampleStream::process(ConstBlockView read) {
    const Step step = next();
    if (read.frames != step.read_end - step.read_start)
        throw std::invalid_argument("The resampling step reads " + std::to_string(step.read_end - step.read_start) +
                                    " frames, got " + std::to_string(read.frames));
    // Block starts are multiples of down, so the first output of a block is exact.
    const int64_t first = step.block_start / down() * up();
    // The last block may end off a multiple of down, so it runs to the rounded-up total. For
    // 160/147, 1000 input frames and blocks of 882, the outputs are [0, 960) and [960, 1089).
    const int64_t last = step.block_end == _input_frames ? _output_frames : step.block_end / down() * up();
    Block piece(read.channels, std::max<int64_t>(0, last - first));
    _resampler.render(read, step.read_start, first, piece.view());
    // Advancing after the render means an exception above leaves the same step pending.
    _position = step.block_end;
    _produced += piece.frames();
    return piece;
}

}  // namespace pellisar
