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

// The gate prepared for one signal length against one noise clip: the clip's per-bin
// thresholds, the window and the smoothing kernels. Any part of the signal can then be
// gated on its own, on any thread: each frame's mask is rebuilt from the analysis frames
// around it, so a part comes out sample for sample as it does in a run over the whole
// signal. Immutable once made.
class SpectralGate {
public:
    // Cost: one STFT pass over `noise`.
    SpectralGate(std::span<const float> noise, int64_t length, const SpectralGateParams& params);
    ~SpectralGate();
    SpectralGate(const SpectralGate&) = delete;
    SpectralGate& operator=(const SpectralGate&) = delete;

    int64_t length() const { return _length; }

    // Gated samples [from, to) of `signal` (`length()` samples) written to the same places
    // of `out` (as long); the rest of `out` is untouched. std::invalid_argument when a size
    // or the range does not fit. Cost: two transforms per hop of the range, plus the
    // frames around its ends; memory: a few frames of spectra and mask, nothing in
    // proportion to the range.
    void gate_range(std::span<const float> signal, int64_t from, int64_t to, std::span<float> out) const;

private:
    struct Work;
    void analyse_frame(Work& work, std::span<const float> signal, int64_t f) const;
    void frame_gain(Work& work, int64_t f) const;
    void add_frame(Work& work, int64_t f, int64_t from, int64_t to, std::span<float> out) const;
    void normalise(int64_t from, int64_t to, std::span<float> out) const;

    int64_t _length;
    bool _gates;  // false with an empty noise clip: the signal passes unchanged
    int64_t _n;
    int64_t _hop;
    int64_t _pad;
    int64_t _bins;
    int64_t _frames;
    std::vector<float> _window;
    std::vector<double> _thresh_power;  // per bin: a level above it passes
    std::vector<float> _freq_kernel;
    std::vector<float> _time_kernel;
    int64_t _time_half;
    float _prop;
    std::vector<float> _steady_power;  // Σ w² inside the signal, by position modulo the hop
};

// The gated signal, as long as `signal`. An empty noise clip gates nothing (the signal
// comes back unchanged); a silent one lets everything above silence pass. Non-finite
// input samples count as 0; the result is always finite. Cost: two transforms per hop
// of the signal and one per hop of the noise; memory: a few frames.
std::vector<float> spectral_gate(std::span<const float> signal, std::span<const float> noise,
                                 const SpectralGateParams& params);

// The same gated signal written into `out`, which holds as many samples as `signal`
// (std::invalid_argument otherwise): the form that spares a copy per channel.
void spectral_gate_into(std::span<const float> signal, std::span<const float> noise, const SpectralGateParams& params,
                        std::span<float> out);

}  // namespace pellisar
