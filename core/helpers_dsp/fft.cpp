/*
 * Runs FFTW real transforms in float and double behind one template, with the `Fftw`
 * specialisations mapping each precision to its own calls. The constructor allocates both buffers,
 * then makes both plans on them; a plan is bound to those addresses, so data passes in and out
 * through the buffers. Making and destroying plans share one mutex, while transforms run without
 * it. `release` is the common teardown for the destructor, move assignment and a failing
 * constructor.
 */
#include "helpers_dsp/fft.h"

#include <fftw3.h>

#include <mutex>
#include <new>
#include <stdexcept>
#include <utility>

namespace pellisar {

namespace {

// A function-local static is built on first use, so it is ready even for a transform created
// during static initialisation. Both precisions share it.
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
        // Divides the allowed primes out of m; a remainder of 1 means it had no others. For n =
        // 11, 11 stays 11 and is passed over, then 12 shrinks to 3, then 1, and 12 is returned.
        int64_t r = m;
        for (int64_t p : {2, 3, 5, 7})
            while (r % p == 0) r /= p;
        if (r == 1) return m;
    }
}

template <typename T>
RealFft<T>::RealFft(int64_t n) : n_(n) {
    // The upper bound keeps the casts of n to FFTW's int argument from overflowing.
    if (n < 1 || n > (int64_t{1} << 30)) throw std::invalid_argument("FFT size out of range");
    _time = static_cast<T*>(Fftw<T>::alloc(sizeof(T) * static_cast<size_t>(n)));
    _freq = static_cast<std::complex<T>*>(Fftw<T>::alloc(sizeof(std::complex<T>) * static_cast<size_t>(bins())));
    if (!_time || !_freq) {
        // The destructor does not run when a constructor throws, so whichever buffer was obtained
        // is freed here.
        release();
        throw std::bad_alloc();
    }
    {
        std::scoped_lock lock(planner_mutex());
        _forward_plan = Fftw<T>::r2c(static_cast<int>(n), _time, _freq);
        _inverse_plan = Fftw<T>::c2r(static_cast<int>(n), _freq, _time);
    }
    // Checked after the lock's scope has closed: `release` takes the same non-recursive mutex and
    // would deadlock inside it.
    if (!_forward_plan || !_inverse_plan) {
        release();
        throw std::runtime_error("FFT plan could not be made");
    }
    // FFTW's allocator leaves memory uninitialised; zeros make a transform before the first fill
    // well defined.
    for (int64_t i = 0; i < n; ++i) _time[i] = T(0);
    for (int64_t k = 0; k < bins(); ++k) _freq[k] = {};
}

template <typename T>
RealFft<T>::~RealFft() {
    release();
}

// The default member initialisers have already set null pointers, so the `release` inside the
// assignment finds nothing to free.
template <typename T>
RealFft<T>::RealFft(RealFft&& other) noexcept {
    *this = std::move(other);
}

template <typename T>
RealFft<T>& RealFft<T>::operator=(RealFft&& other) noexcept {
    if (this != &other) {
        release();
        // The source keeps size 0 and null plans: it can be destroyed or assigned to, but not
        // transformed.
        n_ = std::exchange(other.n_, 0);
        _time = std::exchange(other._time, nullptr);
        _freq = std::exchange(other._freq, nullptr);
        _forward_plan = std::exchange(other._forward_plan, nullptr);
        _inverse_plan = std::exchange(other._inverse_plan, nullptr);
    }
    return *this;
}

template <typename T>
void RealFft<T>::release() {
    {
        // Plan destruction touches the planner's shared state as well.
        std::scoped_lock lock(planner_mutex());
        if (_forward_plan) Fftw<T>::destroy(_forward_plan);
        if (_inverse_plan) Fftw<T>::destroy(_inverse_plan);
    }
    _forward_plan = _inverse_plan = nullptr;
    if (_time) Fftw<T>::free(_time);
    if (_freq) Fftw<T>::free(_freq);
    _time = nullptr;
    _freq = nullptr;
}

template <typename T>
void RealFft<T>::forward() {
    Fftw<T>::execute(_forward_plan);
}

template <typename T>
void RealFft<T>::inverse_unscaled() {
    Fftw<T>::execute(_inverse_plan);
}

template <typename T>
void RealFft<T>::inverse() {
    Fftw<T>::execute(_inverse_plan);
    // For n = 4, {1, 0, 0, 0} has three bins of 1, which the plan turns into {4, 0, 0, 0}; the
    // factor 0.25 restores the 1.
    const T scale = T(1) / static_cast<T>(n_);
    for (int64_t i = 0; i < n_; ++i) _time[i] *= scale;
}

template class RealFft<float>;
template class RealFft<double>;

}  // namespace pellisar
