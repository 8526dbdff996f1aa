#include "helpers_dsp/fft_convolve.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <stdexcept>

#include "helpers_dsp/fft.h"

namespace pellisar {

namespace {

// An FFT about four times the response keeps the per-block overhead of the tail small
// without making a short response pay for a huge transform.
int64_t block_fft_size(int64_t n, int64_t m) {
    const int64_t want = std::max<int64_t>(4 * m, 256);
    return fft_good_size(std::min(want, n + m - 1));
}

}  // namespace

std::vector<double> fft_convolve(std::span<const double> x, std::span<const double> h) {
    if (x.empty() || h.empty()) return {};
    std::vector<double> out(x.size() + h.size() - 1);
    fft_convolve_into(x, h, out);
    return out;
}

namespace {

inline double widened(double v) { return v; }
inline double widened(float v) { return std::isfinite(v) ? static_cast<double>(v) : 0.0; }

template <class Sample>
void overlap_add(std::span<const Sample> x, std::span<const double> h, std::span<double> out) {
    const auto n = static_cast<int64_t>(x.size());
    const auto m = static_cast<int64_t>(h.size());
    if (n == 0 || m == 0 || out.size() != x.size() + h.size() - 1)
        throw std::invalid_argument("fft_convolve_into needs two signals and an output of their full length");
    std::fill(out.begin(), out.end(), 0.0);

    const int64_t nfft = block_fft_size(n, m);
    const int64_t step = nfft - m + 1;
    RealFft<double> fft(nfft);
    const int64_t bins = fft.bins();

    std::fill_n(fft.time(), nfft, 0.0);
    std::copy(h.begin(), h.end(), fft.time());
    fft.forward();
    std::vector<std::complex<double>> response(fft.freq(), fft.freq() + bins);

    for (int64_t start = 0; start < n; start += step) {
        const int64_t len = std::min(step, n - start);
        double* t = fft.time();
        const Sample* block = x.data() + start;
        for (int64_t i = 0; i < len; ++i) t[i] = widened(block[i]);
        std::fill(t + len, t + nfft, 0.0);
        fft.forward();
        std::complex<double>* f = fft.freq();
        for (int64_t k = 0; k < bins; ++k) f[k] *= response[static_cast<size_t>(k)];
        fft.inverse();
        const int64_t produced = std::min<int64_t>(len + m - 1, n + m - 1 - start);
        double* o = out.data() + start;
        for (int64_t i = 0; i < produced; ++i) o[i] += t[i];
    }
}

}  // namespace

void fft_convolve_into(std::span<const double> x, std::span<const double> h, std::span<double> out) {
    overlap_add(x, h, out);
}

void fft_convolve_into(std::span<const float> x, std::span<const double> h, std::span<double> out) {
    overlap_add(x, h, out);
}

}  // namespace pellisar
