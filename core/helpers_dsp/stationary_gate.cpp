#include "helpers_dsp/stationary_gate.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <stdexcept>
#include <utility>

#include "common/vector_clones.h"
#include "helpers_dsp/fft.h"
#include "helpers_dsp/finite_or_zero.h"

namespace pellisar {

namespace {

// The level floor keeps the dB of an exactly silent bin finite.
constexpr double kMagnitudeFloor = 1e-10;
// A time-smoothed mask value this close to 1 means the bin passed in every frame around.
constexpr float kSteadyMask = 0.9999f;

double level_db(std::complex<float> v) {
    return 20.0 * std::log10(std::max(static_cast<double>(std::abs(v)), kMagnitudeFloor));
}

std::vector<float> periodic_hann_float(int64_t n) {
    std::vector<float> w(static_cast<size_t>(n));
    for (int64_t i = 0; i < n; ++i)
        w[static_cast<size_t>(i)] = static_cast<float>(0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * i / n));
    return w;
}

// Loads frame samples [start, start + n) of `x` (zero outside it), windowed, into the plan.
void load_gate_frame(RealFft<float>& fft, std::span<const float> x, int64_t start, const std::vector<float>& w) {
    const int64_t n = fft.size();
    const auto len = static_cast<int64_t>(x.size());
    float* t = fft.time();
    for (int64_t i = 0; i < n; ++i) {
        const int64_t j = start + i;
        t[i] = (j >= 0 && j < len) ? finite_or_zero(x[static_cast<size_t>(j)]) * w[static_cast<size_t>(i)] : 0.0f;
    }
}

struct NoiseThreshold {
    std::vector<double> db;  // per bin
};

NoiseThreshold noise_threshold(std::span<const float> noise, RealFft<float>& fft, const std::vector<float>& w,
                               int64_t hop, double n_std) {
    const int64_t n = fft.size();
    const int64_t bins = fft.bins();
    const auto len = static_cast<int64_t>(noise.size());
    const int64_t frames = len <= n ? 1 : 1 + (len - n) / hop;
    std::vector<double> sum(static_cast<size_t>(bins), 0.0), sum_sq(static_cast<size_t>(bins), 0.0);
    for (int64_t f = 0; f < frames; ++f) {
        load_gate_frame(fft, noise, f * hop, w);
        fft.forward();
        for (int64_t k = 0; k < bins; ++k) {
            const double d = level_db(fft.freq()[k]);
            sum[static_cast<size_t>(k)] += d;
            sum_sq[static_cast<size_t>(k)] += d * d;
        }
    }
    NoiseThreshold t;
    t.db.resize(static_cast<size_t>(bins));
    for (size_t k = 0; k < t.db.size(); ++k) {
        const double mean = sum[k] / static_cast<double>(frames);
        const double var = std::max(0.0, sum_sq[k] / static_cast<double>(frames) - mean * mean);
        t.db[k] = mean + n_std * std::sqrt(var);
    }
    return t;
}

// a += w·src over n values.
PELLISAR_VECTOR_CLONES
void add_weighted(float* __restrict a, const float* __restrict src, float w, int64_t n) {
    for (int64_t i = 0; i < n; ++i) a[i] += w * src[i];
}

// out = a / norm over n values (out may be a).
PELLISAR_VECTOR_CLONES
void divided(const float* a, float norm, int64_t n, float* out) {
    for (int64_t i = 0; i < n; ++i) out[i] = a[i] / norm;
}

std::vector<float> triangle(int64_t half) {
    std::vector<float> k(static_cast<size_t>(2 * half + 1));
    for (int64_t j = -half; j <= half; ++j) k[static_cast<size_t>(j + half)] = static_cast<float>(half + 1 - std::abs(j));
    return k;
}

// Smooths the `n` values of `v` in place with the kernel, renormalised at the ends so
// that an all-pass mask stays all-pass up to the edges. The interior, where the whole
// kernel fits, runs as one vectorisable sweep per tap (same summation order per value).
void smooth_line(float* v, int64_t n, const std::vector<float>& kernel, std::vector<float>& scratch,
                 std::vector<float>& acc) {
    const auto half = static_cast<int64_t>(kernel.size() / 2);
    if (half == 0 || n <= 1) return;
    scratch.assign(v, v + n);
    const auto edge = [&](int64_t i) {
        const int64_t lo = std::max<int64_t>(0, i - half);
        const int64_t hi = std::min<int64_t>(n - 1, i + half);
        float sum = 0.0f, norm = 0.0f;
        for (int64_t j = lo; j <= hi; ++j) {
            const float wk = kernel[static_cast<size_t>(j - i + half)];
            sum += wk * scratch[static_cast<size_t>(j)];
            norm += wk;
        }
        v[i] = sum / norm;
    };
    if (n <= 2 * half) {
        for (int64_t i = 0; i < n; ++i) edge(i);
        return;
    }
    const int64_t inner = n - 2 * half;  // values half … n − half − 1
    float norm = 0.0f;
    for (float wk : kernel) norm += wk;
    acc.assign(static_cast<size_t>(inner), 0.0f);
    float* a = acc.data();
    const float* s = scratch.data();
    for (size_t t = 0; t < kernel.size(); ++t) add_weighted(a, s + t, kernel[t], inner);
    for (int64_t i = 0; i < half; ++i) edge(i);
    divided(a, norm, inner, v + half);
    for (int64_t i = n - half; i < n; ++i) edge(i);
}

// Σ w² of the frames covering signal position j (frame f starts at f·hop − pad), summed
// in frame order.
float window_power_at(int64_t j, int64_t n, int64_t hop, int64_t pad, int64_t frames, const std::vector<float>& w) {
    const int64_t last = std::min<int64_t>(frames - 1, (j + pad) / hop);
    const int64_t first = std::max<int64_t>(0, (j + pad) / hop - n / hop - 1);
    float sum = 0.0f;
    for (int64_t f = first; f <= last; ++f) {
        const int64_t i = j - (f * hop - pad);
        if (i >= 0 && i < n) sum += w[static_cast<size_t>(i)] * w[static_cast<size_t>(i)];
    }
    return sum;
}

// g = the gain of each bin from its time-smoothed mask and, in g, its fully smoothed one.
PELLISAR_VECTOR_CLONES
void bin_gains(const float* __restrict timed, float prop, int64_t n, float* __restrict g) {
    for (int64_t k = 0; k < n; ++k) {
        const float m = timed[k] >= kSteadyMask ? 1.0f : g[k];
        g[k] = 1.0f - prop * (1.0f - m);
    }
}

int64_t floor_div(int64_t a, int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

}  // namespace

// One range's working state: the transform, and rings of the raw 0/1 mask rows and the
// spectra of the analysis frames a synthesis frame's time smoothing reaches.
struct SpectralGate::Work {
    Work(int64_t n, int64_t bins, int64_t ring_rows)
        : fft(n),
          ring(ring_rows),
          mask(static_cast<size_t>(ring_rows * bins)),
          spectra(static_cast<size_t>(ring_rows * bins)),
          timed(static_cast<size_t>(bins)),
          gain(static_cast<size_t>(bins)) {}

    float* mask_row(int64_t f) { return mask.data() + (f % ring) * fft.bins(); }
    std::complex<float>* spectrum(int64_t f) { return spectra.data() + (f % ring) * fft.bins(); }

    RealFft<float> fft;
    int64_t ring;
    std::vector<float> mask;
    std::vector<std::complex<float>> spectra;
    std::vector<float> timed, gain, scratch, acc;
    int64_t zeroed = 0;  // out is cleared up to here
};

SpectralGate::SpectralGate(std::span<const float> noise, int64_t length, const SpectralGateParams& p)
    : _length(length),
      _gates(!noise.empty()),
      _n(std::max<int64_t>(16, p.n_fft + (p.n_fft % 2))),
      _hop(_n / 4),
      _pad(_n / 2),
      _bins(_n / 2 + 1),
      _frames((length + _pad + _hop - 1) / _hop + 1),  // frame f starts at f·hop − pad
      _window(periodic_hann_float(_n)),
      _time_half(0),
      _prop(std::isfinite(p.prop_decrease) ? static_cast<float>(std::clamp(p.prop_decrease, 0.0, 1.0)) : 0.0f) {
    if (length < 0) throw std::invalid_argument("a spectral gate needs a signal length");
    if (!_gates || length == 0) return;
    RealFft<float> fft(_n);
    const NoiseThreshold thresh =
        noise_threshold(noise, fft, _window, _hop, std::isfinite(p.n_std_thresh) ? p.n_std_thresh : 0.0);
    // level_db(v) > t exactly when max(|v|², floor²) > 10^(t / 10): no root or log per bin.
    _thresh_power.resize(thresh.db.size());
    for (size_t k = 0; k < _thresh_power.size(); ++k) _thresh_power[k] = std::pow(10.0, thresh.db[k] / 10.0);

    const double rate = static_cast<double>(std::max<int64_t>(p.sample_rate, 1));
    const auto freq_half =
        static_cast<int64_t>(std::max<int64_t>(p.freq_mask_smooth_hz, 0) / (rate / static_cast<double>(_n)));
    const auto time_half = static_cast<int64_t>(static_cast<double>(std::max<int64_t>(p.time_mask_smooth_ms, 0)) /
                                                1000.0 * rate / static_cast<double>(_hop));
    _freq_kernel = triangle(std::min(freq_half, _bins));
    _time_half = std::min(time_half, _frames);
    _time_kernel = triangle(_time_half);
    if (_frames <= 1) _time_half = 0;
    // Inside the signal every position is covered by the same number of frames, so the
    // window power repeats with the hop; only the first and last n samples differ.
    _steady_power.resize(static_cast<size_t>(_hop));
    for (int64_t r = 0; r < _hop; ++r)
        _steady_power[static_cast<size_t>(r)] = window_power_at(_n + r, _n, _hop, _pad, _frames, _window);
}

SpectralGate::~SpectralGate() = default;

void SpectralGate::analyse_frame(Work& work, std::span<const float> signal, int64_t f) const {
    load_gate_frame(work.fft, signal, f * _hop - _pad, _window);
    work.fft.forward();
    const std::complex<float>* frequencies = work.fft.freq();
    std::copy_n(frequencies, _bins, work.spectrum(f));
    const double floor_power = kMagnitudeFloor * kMagnitudeFloor;
    float* m = work.mask_row(f);
    for (int64_t k = 0; k < _bins; ++k) {
        const double re = frequencies[k].real(), im = frequencies[k].imag();
        m[k] = std::max(re * re + im * im, floor_power) > _thresh_power[static_cast<size_t>(k)] ? 1.0f : 0.0f;
    }
}

// The gain of every bin of frame f: its mask smoothed across the frames of the time
// kernel (renormalised at the signal's ends), then across frequency. Averaging across
// frequency alone would dilute a steady tone a few bins wide into the gated bins around
// it: a bin that passed in every frame of the time kernel keeps full gain, while short
// blips of noise are averaged down in both directions.
void SpectralGate::frame_gain(Work& work, int64_t f) const {
    float* timed = work.timed.data();
    if (_time_half == 0) {
        std::copy_n(work.mask_row(f), _bins, timed);
    } else {
        const int64_t lo = std::max<int64_t>(0, f - _time_half);
        const int64_t hi = std::min<int64_t>(_frames - 1, f + _time_half);
        std::fill_n(timed, _bins, 0.0f);
        float norm = 0.0f;
        for (int64_t j = lo; j <= hi; ++j) {
            const float wk = _time_kernel[static_cast<size_t>(j - f + _time_half)];
            add_weighted(timed, work.mask_row(j), wk, _bins);
            norm += wk;
        }
        divided(timed, norm, _bins, timed);
    }
    work.gain.assign(timed, timed + _bins);
    smooth_line(work.gain.data(), _bins, _freq_kernel, work.scratch, work.acc);
    bin_gains(timed, _prop, _bins, work.gain.data());
}

// Frame f's gated and windowed samples added to out, within [from, to).
void SpectralGate::add_frame(Work& work, int64_t f, int64_t from, int64_t to, std::span<float> out) const {
    std::complex<float>* frequencies = work.fft.freq();
    const std::complex<float>* analysed = work.spectrum(f);
    const float* g = work.gain.data();
    for (int64_t k = 0; k < _bins; ++k) frequencies[k] = analysed[k] * g[k];
    work.fft.inverse();
    const int64_t start = f * _hop - _pad;
    const int64_t lo = std::max<int64_t>(0, from - start);
    const int64_t hi = std::min<int64_t>(_n, to - start);
    float* o = out.data() + start;
    if (start + hi > work.zeroed) {
        std::fill(out.data() + std::max(work.zeroed, start + lo), o + hi, 0.0f);
        work.zeroed = start + hi;
    }
    const float* t = work.fft.time();
    for (int64_t i = lo; i < hi; ++i) o[i] += t[i] * _window[static_cast<size_t>(i)];
}

// Each sample divided by the window power that the frames covering it add up to.
void SpectralGate::normalise(int64_t from, int64_t to, std::span<float> out) const {
    const auto divide = [&](int64_t j, float wsum) {
        const float v = wsum > 1e-6f ? out[static_cast<size_t>(j)] / wsum : 0.0f;
        out[static_cast<size_t>(j)] = finite_or_zero(v);
    };
    // Only the first and last n samples are covered by fewer frames than the rest.
    const int64_t inner_from = std::clamp(_n, from, to);
    const int64_t inner_to = std::clamp(_length - _n, inner_from, to);
    for (int64_t j = from; j < inner_from; ++j) divide(j, window_power_at(j, _n, _hop, _pad, _frames, _window));
    for (int64_t j = inner_from, r = (inner_from - _n) % _hop; j < inner_to; ++j, r = r + 1 == _hop ? 0 : r + 1)
        divide(j, _steady_power[static_cast<size_t>(r)]);
    for (int64_t j = inner_to; j < to; ++j) divide(j, window_power_at(j, _n, _hop, _pad, _frames, _window));
}

void SpectralGate::gate_range(std::span<const float> signal, int64_t from, int64_t to, std::span<float> out) const {
    if (static_cast<int64_t>(signal.size()) != _length || out.size() != signal.size() || from < 0 || to > _length)
        throw std::invalid_argument("gate_range needs the prepared signal, an output as long and a range within it");
    if (from >= to) return;
    if (!_gates) {
        std::transform(signal.begin() + from, signal.begin() + to, out.begin() + from, finite_or_zero<float>);
        return;
    }
    // Frames reaching into [from, to), and the analysis frames their time smoothing needs.
    const int64_t first = std::max<int64_t>(0, floor_div(from + _pad - _n, _hop) + 1);
    const int64_t last = std::min<int64_t>(_frames - 1, (to - 1 + _pad) / _hop);
    Work work(_n, _bins, std::min<int64_t>(2 * _time_half + 1, _frames));
    work.zeroed = from;
    int64_t analysed = std::max<int64_t>(0, first - _time_half);
    int64_t final_up_to = from;
    for (int64_t f = first; f <= last; ++f) {
        for (const int64_t needed = std::min<int64_t>(_frames - 1, f + _time_half); analysed <= needed; ++analysed)
            analyse_frame(work, signal, analysed);
        frame_gain(work, f);
        add_frame(work, f, from, to, out);
        // No later frame reaches before the next one's start.
        const int64_t complete = f == last ? to : std::clamp<int64_t>((f + 1) * _hop - _pad, final_up_to, to);
        normalise(final_up_to, complete, out);
        final_up_to = complete;
    }
}

void spectral_gate_into(std::span<const float> signal, std::span<const float> noise, const SpectralGateParams& p,
                        std::span<float> out) {
    if (out.size() != signal.size()) throw std::invalid_argument("spectral_gate_into needs an output as long as the signal");
    const auto len = static_cast<int64_t>(signal.size());
    const SpectralGate gate(noise, len, p);
    gate.gate_range(signal, 0, len, out);
}

std::vector<float> spectral_gate(std::span<const float> signal, std::span<const float> noise,
                                 const SpectralGateParams& params) {
    std::vector<float> out(signal.size());
    spectral_gate_into(signal, noise, params, out);
    return out;
}

}  // namespace pellisar
