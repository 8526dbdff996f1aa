#pragma once
// Polyphase rational resampling by up/down with the classic Kaiser-windowed sinc:
// 2 × 10 × max(up, down) + 1 taps, beta 5.0, cutoff at 1 ÷ max(up, down) of the
// upsampled Nyquist, unit gain at DC times up, the signal zero beyond both ends.
// The result equals zero-stuffing by up, filtering with that FIR (centred) and
// keeping every down-th frame, computed in 64-bit float. Output frame k sits at input
// position k × down ÷ up.

#include <cstdint>
#include <vector>

#include "common/block.h"

namespace pellisar {

class PolyphaseResampler {
public:
    // Precomputes one filter per output phase. up and down (reduced by their common
    // divisor) must be at least 1, else std::invalid_argument. Cost: one Bessel
    // evaluation per tap, memory of up × ⌈taps ÷ up⌉ doubles.
    PolyphaseResampler(int64_t up, int64_t down);

    int64_t up() const { return _up; }
    int64_t down() const { return _down; }
    // Input frames the filter reaches on either side of an output frame's position.
    int64_t reach_frames() const { return (_half_taps + _up - 1) / _up; }

    // ⌈input_frames × up ÷ down⌉.
    int64_t output_frames(int64_t input_frames) const;

    // The whole-signal resample of `input`: output_frames(input.frames) frames.
    Block resample(ConstBlockView input) const;

    // Output frames [first_output, first_output + out.frames) of the resample of a
    // signal whose frames [window_start, window_start + window.frames) are `window`
    // and that is taken as zero elsewhere. When the window holds every input frame
    // within reach_frames() of those outputs (or the signal's true ends), the frames
    // equal those of `resample` of the whole signal bit for bit. Channel counts must
    // match. Cost: ⌈taps ÷ up⌉ multiply-adds per output sample; no allocation per
    // sample (one tile buffer per channel); long renders of several channels run each
    // channel on its own thread, with the same bits.
    void render(ConstBlockView window, int64_t window_start, int64_t first_output, BlockView out) const;

private:
    struct Tap {
        int64_t phase;      // which per-phase filter
        int64_t last_input; // newest input frame the filter reaches
    };
    Tap tap_for(int64_t output) const;
    void render_channel(const float* window, int64_t window_start, int64_t window_frames, int64_t first_output,
                        float* out, int64_t count, std::vector<double>& scratch) const;

    int64_t _up = 1;
    int64_t _down = 1;
    int64_t _half_taps = 0;  // 10 × max(up, down): taps on each side of the centre
    int64_t _phase_taps = 0; // per-phase filter length, padded to a multiple of 4
    std::vector<double> _phases;  // _up filters of _phase_taps, oldest input first
};

}  // namespace pellisar
