#include "helpers_dsp/spectral_gate.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>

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

// Smooths `n` values spaced `stride` apart in place with the kernel, renormalised at the
// ends so that an all-pass mask stays all-pass up to the edges.
void smooth_line(float* v, int64_t n, int64_t stride, const std::vector<float>& kernel, std::vector<float>& scratch) {
    const auto half = static_cast<int64_t>(kernel.size() / 2);
    if (half == 0 || n <= 1) return;
    scratch.resize(static_cast<size_t>(n));
    for (int64_t i = 0; i < n; ++i) scratch[static_cast<size_t>(i)] = v[i * stride];
    for (int64_t i = 0; i < n; ++i) {
        const int64_t lo = std::max<int64_t>(0, i - half);
        const int64_t hi = std::min<int64_t>(n - 1, i + half);
        float acc = 0.0f, norm = 0.0f;
        for (int64_t j = lo; j <= hi; ++j) {
            const float wk = kernel[static_cast<size_t>(j - i + half)];
            acc += wk * scratch[static_cast<size_t>(j)];
            norm += wk;
        }
        v[i * stride] = acc / norm;
    }
}

}  // namespace

std::vector<float> spectral_gate(std::span<const float> signal, std::span<const float> noise,
                                 const SpectralGateParams& p) {
    const auto len = static_cast<int64_t>(signal.size());
    std::vector<float> out(signal.size(), 0.0f);
    if (len == 0) return out;
    if (noise.empty()) {
        std::transform(signal.begin(), signal.end(), out.begin(), finite_or_zero);
        return out;
    }

    const int64_t n = std::max<int64_t>(16, p.n_fft + (p.n_fft % 2));
    const int64_t hop = n / 4;
    const int64_t pad = n / 2;
    const std::vector<float> w = periodic_hann(n);
    RealFft<float> fft(n);
    const int64_t bins = fft.bins();
    const NoiseThreshold thresh = noise_threshold(noise, fft, w, hop, std::isfinite(p.n_std_thresh) ? p.n_std_thresh : 0.0);

    // Frames start at f·hop − pad in signal positions; enough of them to cover the end.
    const int64_t frames = (len + pad + hop - 1) / hop + 1;
    std::vector<float> mask(static_cast<size_t>(frames * bins));
    for (int64_t f = 0; f < frames; ++f) {
        load_frame(fft, signal, f * hop - pad, w);
        fft.forward();
        float* m = mask.data() + f * bins;
        for (int64_t k = 0; k < bins; ++k) m[k] = level_db(fft.freq()[k]) > thresh.db[static_cast<size_t>(k)] ? 1.0f : 0.0f;
    }

    const double rate = static_cast<double>(std::max<int64_t>(p.sample_rate, 1));
    const auto freq_half = static_cast<int64_t>(std::max<int64_t>(p.freq_mask_smooth_hz, 0) / (rate / static_cast<double>(n)));
    const auto time_half =
        static_cast<int64_t>(static_cast<double>(std::max<int64_t>(p.time_mask_smooth_ms, 0)) / 1000.0 * rate / static_cast<double>(hop));
    const auto freq_kernel = triangle(std::min(freq_half, bins));
    const auto time_kernel = triangle(std::min(time_half, frames));
    std::vector<float> scratch;
    for (int64_t k = 0; k < bins; ++k) smooth_line(mask.data() + k, frames, bins, time_kernel, scratch);
    // Averaging across frequency alone would dilute a steady tone a few bins wide into
    // the gated bins around it: a bin that passed in every frame of the time kernel keeps
    // full gain, while short blips of noise are averaged down in both directions.
    std::vector<float> row;
    for (int64_t f = 0; f < frames; ++f) {
        float* m = mask.data() + f * bins;
        row.assign(m, m + bins);
        smooth_line(row.data(), bins, 1, freq_kernel, scratch);
        for (int64_t k = 0; k < bins; ++k) m[k] = m[k] >= kSteadyMask ? 1.0f : row[static_cast<size_t>(k)];
    }

    const float prop = std::isfinite(p.prop_decrease) ? static_cast<float>(std::clamp(p.prop_decrease, 0.0, 1.0)) : 0.0f;
    std::vector<float> acc(static_cast<size_t>(len), 0.0f), wsum(static_cast<size_t>(len), 0.0f);
    for (int64_t f = 0; f < frames; ++f) {
        const int64_t start = f * hop - pad;
        load_frame(fft, signal, start, w);
        fft.forward();
        const float* m = mask.data() + f * bins;
        for (int64_t k = 0; k < bins; ++k) fft.freq()[k] *= 1.0f - prop * (1.0f - m[k]);
        fft.inverse();
        const int64_t lo = std::max<int64_t>(0, -start);
        const int64_t hi = std::min<int64_t>(n, len - start);
        for (int64_t i = lo; i < hi; ++i) {
            const auto j = static_cast<size_t>(start + i);
            acc[j] += fft.time()[i] * w[static_cast<size_t>(i)];
            wsum[j] += w[static_cast<size_t>(i)] * w[static_cast<size_t>(i)];
        }
    }
    for (size_t j = 0; j < out.size(); ++j) {
        const float v = wsum[j] > 1e-6f ? acc[j] / wsum[j] : 0.0f;
        out[j] = finite_or_zero(v);
    }
    return out;
}

}  // namespace pellisar
