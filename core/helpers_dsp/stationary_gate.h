#pragma once
// Stationary spectral gating of one signal against a captured noise clip.
//
// The noise clip's short-time spectrum gives, per frequency bin, the mean and standard
// deviation of its level in dB; a bin of the signal whose level is above mean + n_std·std
// passes, others are gated. The 0/1 mask is smoothed with a triangular kernel across
// time, then across frequency (a bin that passed in every frame of the time kernel keeps
// full gain, so a steady narrow tone is not diluted), scaled by the proportion of reduction,
// applied to the signal's
// spectrum, and the result is rebuilt by weighted overlap-add. Frames of n_fft samples
// with a periodic Hann window on analysis and synthesis, a hop of n_fft / 4, the signal
// centred by n_fft / 2 zeros on each side, so its start and end are gated like the rest.

#include <cstdint>
#include <span>
#include <stdexcept>
#include <vector>

namespace pellisar {

struct SpectralGateParams {
    int64_t sample_rate = 48000;      // Hz
    double prop_decrease = 1.0;       // 0 keeps the signal, 1 removes the gated part fully
    int64_t freq_mask_smooth_hz = 500;
    int64_t time_mask_smooth_ms = 50;
    double n_std_thresh = 1.5;        // standard deviations of the noise level
    int64_t n_fft = 2048;             // even
};

// The gated signal, as long as `signal`. An empty noise clip gates nothing (the signal
// comes back unchanged); a silent one lets everything above silence pass. Non-finite
// input samples count as 0; the result is always finite. Cost: two STFT passes over the
// signal and one over the noise; memory: one float per bin and frame of the signal.
std::vector<float> spectral_gate(std::span<const float> signal, std::span<const float> noise,
                                 const SpectralGateParams& params);

// The same gated signal written into `out`, which holds as many samples as `signal`
// (std::invalid_argument otherwise): the form that spares a copy per channel.
void spectral_gate_into(std::span<const float> signal, std::span<const float> noise, const SpectralGateParams& params,
                        std::span<float> out);

}  // namespace pellisar
