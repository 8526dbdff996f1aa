#include "helpers_dsp/resample_stream.h"

#include <algorithm>
#include <stdexcept>
#include <string>

#include "helpers_dsp/resample_ratio.h"

namespace pellisar {

ResampleStream::ResampleStream(int64_t up, int64_t down, int64_t input_frames, int64_t chunk_frames)
    : resampler_(up, down), input_frames_(input_frames) {
    if (input_frames < 0)
        throw std::invalid_argument("A resampled stretch cannot have " + std::to_string(input_frames) + " frames");
    const int64_t d = resampler_.down();
    block_frames_ = std::max(d, chunk_frames / d * d);
    context_frames_ = resample_context_frames(resampler_.up(), d);
    output_frames_ = resampler_.output_frames(input_frames);
}

ResampleStream::Step ResampleStream::next() const {
    if (done()) throw std::logic_error("The resampled stretch is complete");
    const int64_t end = std::min(input_frames_, position_ + block_frames_);
    return {position_, end, std::max<int64_t>(0, position_ - context_frames_),
            std::min(input_frames_, end + context_frames_)};
}

Block ResampleStream::process(ConstBlockView read) {
    const Step step = next();
    if (read.frames != step.read_end - step.read_start)
        throw std::invalid_argument("The resampling step reads " + std::to_string(step.read_end - step.read_start) +
                                    " frames, got " + std::to_string(read.frames));
    // Block starts are multiples of down, so the first output of a block is exact.
    const int64_t first = step.block_start / down() * up();
    const int64_t last = step.block_end == input_frames_ ? output_frames_ : step.block_end / down() * up();
    Block piece(read.channels, std::max<int64_t>(0, last - first));
    resampler_.render(read, step.read_start, first, piece.view());
    position_ = step.block_end;
    produced_ += piece.frames();
    return piece;
}

}  // namespace pellisar
