#pragma once
// Real-signal FFTs over FFTW, in 32-bit and 64-bit floats: the one place in the model
// that talks to FFTW. A plan owns its two buffers; fill `time()`, call `forward()` and
// read `freq()` (n / 2 + 1 bins), or fill `freq()`, call `inverse()` and read `time()`.
// Plans are made with FFTW_ESTIMATE under one process-wide lock (FFTW's planner is not
// thread-safe); executing different plans concurrently is safe. Cost of a transform:
// O(n log n); sizes from `fft_good_size` are the fast ones.

#include <complex>
#include <cstdint>

namespace pellisar {

// The smallest n' ≥ n (n' ≥ 1) whose only prime factors are 2, 3, 5 and 7.
int64_t fft_good_size(int64_t n);

template <typename T>
class RealFft {
public:
    explicit RealFft(int64_t n);  // n ≥ 1
    ~RealFft();
    RealFft(const RealFft&) = delete;
    RealFft& operator=(const RealFft&) = delete;
    RealFft(RealFft&& other) noexcept;
    RealFft& operator=(RealFft&& other) noexcept;

    int64_t size() const { return n_; }
    int64_t bins() const { return n_ / 2 + 1; }
    T* time() { return _time; }
    std::complex<T>* freq() { return _freq; }

    // time() → freq(), unnormalised; time() is kept.
    void forward();
    // freq() → time(), scaled by 1 / n so that inverse(forward(x)) is x; freq() is
    // overwritten with scratch values.
    void inverse();
    // The same without the 1 / n scale: time() holds n · x. For callers that fold the
    // scale into a spectrum they reuse, saving a pass over every block.
    void inverse_unscaled();

private:
    void release();

    int64_t n_ = 0;
    T* _time = nullptr;
    std::complex<T>* _freq = nullptr;
    void* _forward_plan = nullptr;
    void* _inverse_plan = nullptr;
};

extern template class RealFft<float>;
extern template class RealFft<double>;

}  // namespace pellisar
