#pragma once
// Streamed polyphase resampling of a long stretch read piece by piece. Input blocks
// are whole multiples of down frames, each resampled with its context and kept for
// block × up ÷ down output frames, so the pieces join, bit for bit, to the frames of
// one whole-stretch resample, and the stretch comes out ⌊frames × up ÷ down⌋ long
// (every input block maps to whole output frames; a tail shorter than down gives
// only the frames it fully covers). A ratio of 1 hands the blocks through unchanged.
//
//   StreamedResample stream(ratio, frames, chunk, read);
//   while (!stream.done()) { Block piece = stream.next(); if (!piece.empty()) use(piece); }

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "common/block.h"
#include "helpers_dsp/resample_ratio.h"
#include "helpers_dsp/resample_stream.h"
#include "common/cancel_token.h"
#include "nodes/plan_support/plan_types.h"

namespace pellisar {

// Frames [start, end) of the stretch being resampled, all of its channels.
using FrameReader = std::function<Block(int64_t start, int64_t end)>;

class StreamedResample {
public:
    // Blocks of the largest multiple of down not above `chunk_frames` (at least down).
    // std::invalid_argument for a ratio term below 1 or a negative length.
    StreamedResample(ResampleRatio ratio, int64_t input_frames, int64_t chunk_frames, FrameReader read);

    // ⌊input_frames × up ÷ down⌋.
    int64_t output_frames() const { return _output_frames; }
    int64_t input_frames() const { return _input_frames; }
    int64_t consumed_frames() const { return _position; }  // input frames done (progress)
    bool done() const { return _position >= _input_frames; }

    // The output of the next input block (empty when it covers no whole output frame);
    // std::logic_error once done. Cost: one read of the block and its context, then
    // ⌈taps ÷ up⌉ multiply-adds per output sample.
    Block next();

private:
    FrameReader _read;
    std::optional<ResampleStream> _stream;  // absent for a ratio of 1
    int64_t _input_frames;
    int64_t _block_frames;
    int64_t _output_frames;
    int64_t _position = 0;
    int64_t _produced = 0;
};

// Input frames [0, frames) of `channels` rows, fetched through `read`, resampled
// through the stream and joined into one block; `token` is polled before every block
// (raising `Cancelled` with `label`) and `progress` gets the input share consumed after
// each. Holds the whole result.
Block resample_streamed(int64_t channels, int64_t frames, const FrameReader& read, ResampleRatio ratio,
                        int64_t chunk_frames, const CancelToken* token = nullptr, const std::string& label = {},
                        const PlanProgress& progress = {});
// The same for a block in memory.
Block resample_streamed(ConstBlockView input, ResampleRatio ratio, int64_t chunk_frames,
                        const CancelToken* token = nullptr, const std::string& label = {},
                        const PlanProgress& progress = {});

}  // namespace pellisar
