#include "helpers_dsp/stationary_gate.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <stdexcept>
#include <utility>

#include "common/large_allocator.h"
#include "helpers_dsp/fft.h"

namespace pellisar {

namespace {

// The level floor keeps the dB of an exactly silent bin finite.
constexpr double kMagnitudeFloor = 1e-10;
// A time-smoothed mask value this close to 1 means the bin passed in every frame around.
constexpr float kSteadyMask = 0.9999f;

double level_db(std::complex<float> v) {
    return 20.0 * std::log10(std::max(static_cast<double>(std::abs(v)), kMagnitudeFloor));
}

std::vector<float> periodic_hann(int64_t n) {
    std::vector<float> w(static_cast<size_t>(n));
    for (int64_t i = 0; i < n; ++i)
        w[static_cast<size_t>(i)] = static_cast<float>(0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * i / n));
    return w;
}

float finite_or_zero(float v) {
    return std::isfinite(v) ? v : 0.0f;
}

// Loads frame samples [start, start + n) of `x` (zero outside it), windowed, into the plan.
void load_frame(RealFft<float>& fft, std::span<const float> x, int64_t start, const std::vector<float>& w) {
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
        load_frame(fft, noise, f * hop, w);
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
    for (size_t t = 0; t < kernel.size(); ++t) {
        const float wk = kernel[t];
        const float* src = s + t;
        for (int64_t i = 0; i < inner; ++i) a[i] += wk * src[i];
    }
    for (int64_t i = 0; i < half; ++i) edge(i);
    for (int64_t i = 0; i < inner; ++i) v[half + i] = a[i] / norm;
    for (int64_t i = n - half; i < n; ++i) edge(i);
}

// Smooths the mask across time (the triangular kernel over frames, renormalised at the
// ends), frame by frame: rows already rewritten keep their original in a ring of
// `half` + 1 rows, so the whole mask is swept once in memory order.
class TimeSmoother {
public:
    TimeSmoother(int64_t bins, int64_t frames, std::vector<float> kernel)
        : _bins(bins), _frames(frames), _kernel(std::move(kernel)), _half(static_cast<int64_t>(_kernel.size() / 2)),
          _ring(static_cast<size_t>((_half + 1) * bins)) {}

    // Row `f` of the time-smoothed mask into `out`; call for f = 0, 1, … in order, then
    // `retire(mask, f)` before row f is overwritten.
    void row(const float* mask, int64_t f, float* out) const {
        if (_half == 0 || _frames <= 1) {
            std::copy_n(mask + f * _bins, _bins, out);
            return;
        }
        const int64_t lo = std::max<int64_t>(0, f - _half);
        const int64_t hi = std::min<int64_t>(_frames - 1, f + _half);
        std::fill_n(out, _bins, 0.0f);
        float norm = 0.0f;
        for (int64_t j = lo; j <= hi; ++j) {
            const float wk = _kernel[static_cast<size_t>(j - f + _half)];
            const float* src = j < f ? original(j) : mask + j * _bins;
            for (int64_t k = 0; k < _bins; ++k) out[k] += wk * src[k];
            norm += wk;
        }
        for (int64_t k = 0; k < _bins; ++k) out[k] /= norm;
    }
    void retire(const float* mask, int64_t f) {
        if (_half > 0) std::copy_n(mask + f * _bins, _bins, slot(f));
    }

private:
    float* slot(int64_t f) { return _ring.data() + (f % (_half + 1)) * _bins; }
    const float* original(int64_t f) const { return _ring.data() + (f % (_half + 1)) * _bins; }

    int64_t _bins;
    int64_t _frames;
    std::vector<float> _kernel;
    int64_t _half;
    std::vector<float> _ring;
};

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

}  // namespace

void spectral_gate_into(std::span<const float> signal, std::span<const float> noise, const SpectralGateParams& p,
                        std::span<float> out) {
    if (out.size() != signal.size()) throw std::invalid_argument("spectral_gate_into needs an output as long as the signal");
    const auto len = static_cast<int64_t>(signal.size());
    std::fill(out.begin(), out.end(), 0.0f);
    if (len == 0) return;
    if (noise.empty()) {
        std::transform(signal.begin(), signal.end(), out.begin(), finite_or_zero);
        return;
    }

    const int64_t n = std::max<int64_t>(16, p.n_fft + (p.n_fft % 2));
    const int64_t hop = n / 4;
    const int64_t pad = n / 2;
    const std::vector<float> w = periodic_hann(n);
    RealFft<float> fft(n);
    const int64_t bins = fft.bins();
    const NoiseThreshold thresh = noise_threshold(noise, fft, w, hop, std::isfinite(p.n_std_thresh) ? p.n_std_thresh : 0.0);
    // level_db(v) > t exactly when max(|v|², floor²) > 10^(t / 10): no root or log per bin.
    std::vector<double> thresh_power(thresh.db.size());
    for (size_t k = 0; k < thresh_power.size(); ++k) thresh_power[k] = std::pow(10.0, thresh.db[k] / 10.0);
    const double floor_power = kMagnitudeFloor * kMagnitudeFloor;

    // Frames start at f·hop − pad in signal positions; enough of them to cover the end.
    const int64_t frames = (len + pad + hop - 1) / hop + 1;
    LargeVector<float> mask(static_cast<size_t>(frames * bins));
    for (int64_t f = 0; f < frames; ++f) {
        load_frame(fft, signal, f * hop - pad, w);
        fft.forward();
        float* m = mask.data() + f * bins;
        const std::complex<float>* spec = fft.freq();
        for (int64_t k = 0; k < bins; ++k) {
            const double re = spec[k].real(), im = spec[k].imag();
            m[k] = std::max(re * re + im * im, floor_power) > thresh_power[static_cast<size_t>(k)] ? 1.0f : 0.0f;
        }
    }

    const double rate = static_cast<double>(std::max<int64_t>(p.sample_rate, 1));
    const auto freq_half = static_cast<int64_t>(std::max<int64_t>(p.freq_mask_smooth_hz, 0) / (rate / static_cast<double>(n)));
    const auto time_half =
        static_cast<int64_t>(static_cast<double>(std::max<int64_t>(p.time_mask_smooth_ms, 0)) / 1000.0 * rate / static_cast<double>(hop));
    const auto freq_kernel = triangle(std::min(freq_half, bins));
    TimeSmoother time_smooth(bins, frames, triangle(std::min(time_half, frames)));
    // Averaging across frequency alone would dilute a steady tone a few bins wide into
    // the gated bins around it: a bin that passed in every frame of the time kernel keeps
    // full gain, while short blips of noise are averaged down in both directions.
    std::vector<float> timed(static_cast<size_t>(bins)), row, scratch, acc;
    for (int64_t f = 0; f < frames; ++f) {
        float* m = mask.data() + f * bins;
        time_smooth.row(mask.data(), f, timed.data());
        time_smooth.retire(mask.data(), f);
        row = timed;
        smooth_line(row.data(), bins, freq_kernel, scratch, acc);
        for (int64_t k = 0; k < bins; ++k) m[k] = timed[static_cast<size_t>(k)] >= kSteadyMask ? 1.0f : row[static_cast<size_t>(k)];
    }

    const float prop = std::isfinite(p.prop_decrease) ? static_cast<float>(std::clamp(p.prop_decrease, 0.0, 1.0)) : 0.0f;
    for (int64_t f = 0; f < frames; ++f) {
        const int64_t start = f * hop - pad;
        load_frame(fft, signal, start, w);
        fft.forward();
        const float* m = mask.data() + f * bins;
        for (int64_t k = 0; k < bins; ++k) fft.freq()[k] *= 1.0f - prop * (1.0f - m[k]);
        fft.inverse();
        const int64_t lo = std::max<int64_t>(0, -start);
        const int64_t hi = std::min<int64_t>(n, len - start);
        const float* t = fft.time();
        float* o = out.data() + start;
        for (int64_t i = lo; i < hi; ++i) o[i] += t[i] * w[static_cast<size_t>(i)];
    }
    // Inside the signal every position is covered by the same number of frames, so the
    // window power repeats with the hop; only the first and last n samples differ.
    std::vector<float> steady(static_cast<size_t>(hop));
    for (int64_t r = 0; r < hop; ++r) steady[static_cast<size_t>(r)] = window_power_at(n + r, n, hop, pad, frames, w);
    for (int64_t j = 0; j < len; ++j) {
        const bool inside = j >= n && j < len - n;
        const float wsum = inside ? steady[static_cast<size_t>((j - n) % hop)] : window_power_at(j, n, hop, pad, frames, w);
        const float v = wsum > 1e-6f ? out[static_cast<size_t>(j)] / wsum : 0.0f;
        out[static_cast<size_t>(j)] = finite_or_zero(v);
    }
}

std::vector<float> spectral_gate(std::span<const float> signal, std::span<const float> noise,
                                 const SpectralGateParams& params) {
    std::vector<float> out(signal.size());
    spectral_gate_into(signal, noise, params, out);
    return out;
}

}  // namespace pellisar
