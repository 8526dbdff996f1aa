/*
 * Convolves a block held in memory by running the streamed convolution over it, with one callback
 * that copies out the requested audio range and another that appends each finished chunk to the
 * result.
 */
#include "helpers_dsp/convolve_ir.h"

#include <algorithm>
#include <string>

#include "helpers_dsp/convolve_ir_stream.h"

namespace pellisar {

Block convolve_ir(ConstBlockView audio, ConstBlockView response, double mix, double wet_gain, bool normalise,
                  bool keep_tail) {
    if (audio.channels != response.channels)
        throw std::invalid_argument("convolve_ir needs matching channels, got " + std::to_string(audio.channels) +
                                    " and " + std::to_string(response.channels));
    const int64_t full = (audio.frames > 0 && response.frames > 0) ? audio.frames + response.frames - 1 : audio.frames;
    // Returns early because the streamed run throws when there are no audio frames.
    if (audio.frames <= 0 || audio.channels <= 0) return Block(audio.channels, keep_tail ? full : audio.frames);
    // Without a response the wet signal is silence of the audio's length: a single
    // zero tap gives exactly that.
    const Block silent_tap = Block::zeros(audio.channels, 1);
    // The view points into silent_tap, which must therefore outlive the streamed call.
    const ConstBlockView taps = response.frames > 0 ? response : silent_tap.view();

    Block out(audio.channels, convolve_ir_frames(audio.frames, taps.frames, keep_tail));
    int64_t written = 0;
    // Worker threads may call this at the same time; it only reads the audio and writes to the
    // buffer it is given.
    const AudioReader read = [&](int64_t start, BlockView into) {
        for (int64_t c = 0; c < into.channels; ++c) std::copy_n(audio.row(c) + start, into.frames, into.row(c));
    };
    const OutputSink store = [&](ConstBlockView chunk) {
        for (int64_t c = 0; c < chunk.channels; ++c) std::copy_n(chunk.row(c), chunk.frames, out.row(c) + written);
        // A plain running offset is enough, because chunks arrive in order on the calling thread.
        written += chunk.frames;
    };
    convolve_ir_streamed(audio.channels, audio.frames, read, taps, {mix, wet_gain, normalise, keep_tail}, store);
    return out;
}

}  // namespace pellisar
