#include "helpers_dsp/fft.h"

#include <fftw3.h>

#include <mutex>
#include <new>
#include <stdexcept>
#include <utility>

namespace pellisar {

namespace {

std::mutex& planner_mutex() {
    static std::mutex m;
    return m;
}

template <typename T>
struct Fftw;

template <>
struct Fftw<float> {
    using Plan = fftwf_plan;
    static void* alloc(size_t bytes) { return fftwf_malloc(bytes); }
    static void free(void* p) { fftwf_free(p); }
    static Plan r2c(int n, float* in, std::complex<float>* out) {
        return fftwf_plan_dft_r2c_1d(n, in, reinterpret_cast<fftwf_complex*>(out), FFTW_ESTIMATE);
    }
    static Plan c2r(int n, std::complex<float>* in, float* out) {
        return fftwf_plan_dft_c2r_1d(n, reinterpret_cast<fftwf_complex*>(in), out, FFTW_ESTIMATE);
    }
    static void execute(void* p) { fftwf_execute(static_cast<Plan>(p)); }
    static void destroy(void* p) { fftwf_destroy_plan(static_cast<Plan>(p)); }
};

template <>
struct Fftw<double> {
    using Plan = fftw_plan;
    static void* alloc(size_t bytes) { return fftw_malloc(bytes); }
    static void free(void* p) { fftw_free(p); }
    static Plan r2c(int n, double* in, std::complex<double>* out) {
        return fftw_plan_dft_r2c_1d(n, in, reinterpret_cast<fftw_complex*>(out), FFTW_ESTIMATE);
    }
    static Plan c2r(int n, std::complex<double>* in, double* out) {
        return fftw_plan_dft_c2r_1d(n, reinterpret_cast<fftw_complex*>(in), out, FFTW_ESTIMATE);
    }
    static void execute(void* p) { fftw_execute(static_cast<Plan>(p)); }
    static void destroy(void* p) { fftw_destroy_plan(static_cast<Plan>(p)); }
};

}  // namespace

int64_t fft_good_size(int64_t n) {
    if (n <= 1) return 1;
    for (int64_t m = n;; ++m) {
        int64_t r = m;
        for (int64_t p : {2, 3, 5, 7})
            while (r % p == 0) r /= p;
        if (r == 1) return m;
    }
}

template <typename T>
RealFft<T>::RealFft(int64_t n) : n_(n) {
    if (n < 1 || n > (int64_t{1} << 30)) throw std::invalid_argument("FFT size out of range");
    time_ = static_cast<T*>(Fftw<T>::alloc(sizeof(T) * static_cast<size_t>(n)));
    freq_ = static_cast<std::complex<T>*>(Fftw<T>::alloc(sizeof(std::complex<T>) * static_cast<size_t>(bins())));
    if (!time_ || !freq_) {
        release();
        throw std::bad_alloc();
    }
    {
        std::scoped_lock lock(planner_mutex());
        forward_plan_ = Fftw<T>::r2c(static_cast<int>(n), time_, freq_);
        inverse_plan_ = Fftw<T>::c2r(static_cast<int>(n), freq_, time_);
    }
    if (!forward_plan_ || !inverse_plan_) {
        release();
        throw std::runtime_error("FFT plan could not be made");
    }
    for (int64_t i = 0; i < n; ++i) time_[i] = T(0);
    for (int64_t k = 0; k < bins(); ++k) freq_[k] = {};
}

template <typename T>
RealFft<T>::~RealFft() {
    release();
}

template <typename T>
RealFft<T>::RealFft(RealFft&& other) noexcept {
    *this = std::move(other);
}

template <typename T>
RealFft<T>& RealFft<T>::operator=(RealFft&& other) noexcept {
    if (this != &other) {
        release();
        n_ = std::exchange(other.n_, 0);
        time_ = std::exchange(other.time_, nullptr);
        freq_ = std::exchange(other.freq_, nullptr);
        forward_plan_ = std::exchange(other.forward_plan_, nullptr);
        inverse_plan_ = std::exchange(other.inverse_plan_, nullptr);
    }
    return *this;
}

template <typename T>
void RealFft<T>::release() {
    {
        // Plan destruction touches the planner's shared state as well.
        std::scoped_lock lock(planner_mutex());
        if (forward_plan_) Fftw<T>::destroy(forward_plan_);
        if (inverse_plan_) Fftw<T>::destroy(inverse_plan_);
    }
    forward_plan_ = inverse_plan_ = nullptr;
    if (time_) Fftw<T>::free(time_);
    if (freq_) Fftw<T>::free(freq_);
    time_ = nullptr;
    freq_ = nullptr;
}

template <typename T>
void RealFft<T>::forward() {
    Fftw<T>::execute(forward_plan_);
}

template <typename T>
void RealFft<T>::inverse_unscaled() {
    Fftw<T>::execute(inverse_plan_);
}

template <typename T>
void RealFft<T>::inverse() {
    Fftw<T>::execute(inverse_plan_);
    const T scale = T(1) / static_cast<T>(n_);
    for (int64_t i = 0; i < n_; ++i) time_[i] *= scale;
}

template class RealFft<float>;
template class RealFft<double>;

}  // namespace pellisar
