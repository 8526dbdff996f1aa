/*
 * Resamples a stretch block by block, pulling input through a reader callback. StreamedResample
 * either drives a ResampleStream or, for a ratio of 1, passes the reader's blocks on; _position
 * counts the input consumed and decides when it is done, while _produced counts the output and
 * trims the tail. resample_streamed runs that loop to the end and joins the pieces in one block.
 */
#include "nodes/plan_support/streamed_resample.h"

#include <algorithm>
#include <stdexcept>
#include <string>
#include <utility>

namespace pellisar {
namespace {

// The product is formed in 128 bits because frames × up can exceed 64 bits on long input. The
// division rounds down: 1000 frames at 160/147 give 1088.
int64_t whole_output_frames(int64_t input_frames, ResampleRatio ratio) {
    return static_cast<int64_t>(static_cast<__int128>(std::max<int64_t>(0, input_frames)) * ratio.up / ratio.down);
}

}  // namespace

StreamedResample::StreamedResample(ResampleRatio ratio, int64_t input_frames, int64_t chunk_frames,
                                   FrameReader read)
    : _read(std::move(read)), _input_frames(input_frames) {
    if (ratio.up < 1 || ratio.down < 1)
        throw std::invalid_argument("A resampling ratio needs positive terms, got " + std::to_string(ratio.up) + "/" +
                                    std::to_string(ratio.down));
    if (input_frames < 0)
        throw std::invalid_argument("A resampled stretch cannot have " + std::to_string(input_frames) + " frames");
    // Equal terms such as 2/2 count as a ratio of 1 as well. Leaving _stream empty is what next()
    // takes as the sign to pass blocks through.
    if (ratio.up == ratio.down) {
        _block_frames = std::max<int64_t>(1, chunk_frames);
        _output_frames = input_frames;
    } else {
        _stream.emplace(ratio.up, ratio.down, input_frames, chunk_frames);
        _block_frames = _stream->block_frames();
        _output_frames = whole_output_frames(input_frames, {_stream->up(), _stream->down()});
    }
}

Block StreamedResample::next() {
    if (done()) throw std::logic_error("The resampled stretch is complete");
    if (!_stream) {
        const int64_t end = std::min(_input_frames, _position + _block_frames);
        Block piece = _read(_position, end);
        _position = end;
        _produced += piece.frames();
        return piece;
    }
    // The order matters: the stream first names the input span it wants, context included, then
    // processes exactly that span, and only then does its consumed count cover the block.
    const ResampleStream::Step step = _stream->next();
    Block piece = _stream->process(_read(step.read_start, step.read_end));
    _position = _stream->consumed_frames();
    // The whole-stretch resample rounds its length up; the stream ends at the last
    // output frame whose input block is complete.
    const int64_t keep = std::min(piece.frames(), _output_frames - _produced);
    // The excess frames are cut so that the total never passes _output_frames, the length callers
    // size their buffer by.
    if (keep < piece.frames()) piece = Block::copy_of(piece.view().sub(0, keep));
    _produced += piece.frames();
    return piece;
}

Block resample_streamed(int64_t channels, int64_t frames, const FrameReader& read, ResampleRatio ratio,
                        int64_t chunk_frames, const CancelToken* token, const std::string& label,
                        const PlanProgress& progress) {
    StreamedResample stream(ratio, frames, chunk_frames, read);
    Block out(channels, stream.output_frames());
    int64_t at = 0;
    // With no frames the stream is done at once, so the division by `frames` below is never
    // reached with zero.
    while (!stream.done()) {
        if (token) token->check(label);
        const Block piece = stream.next();
        report_progress(progress, static_cast<double>(stream.consumed_frames()) / static_cast<double>(frames));
        // Progress is reported before this skip, because a block that yields no output has still
        // consumed input.
        if (piece.empty()) continue;
        if (piece.channels() != channels)
            throw std::logic_error("a resampled piece came back with another channel count");
        // `at` is where the next piece begins in every row; the channel check above keeps the row
        // access within the piece.
        for (int64_t c = 0; c < channels; ++c) std::copy_n(piece.row(c), piece.frames(), out.row(c) + at);
        at += piece.frames();
    }
    return out;
}

Block resample_streamed(ConstBlockView input, ResampleRatio ratio, int64_t chunk_frames, const CancelToken* token,
                        const std::string& label, const PlanProgress& progress) {
    // The reader refers to `input` rather than owning it, which is enough because it is used only
    // until this call returns.
    const FrameReader read = [&](int64_t start, int64_t end) { return Block::copy_of(input.sub(start, end - start)); };
    return resample_streamed(input.channels, input.frames, read, ratio, chunk_frames, token, label, progress);
}

}  // namespace pellisar
