#pragma once
// Full linear convolution by overlap-add FFT, in 64-bit floats.

#include <span>
#include <vector>

namespace pellisar {

// x * h, x.size() + h.size() − 1 values (none when either is empty). The response is
// transformed once; the signal goes through in blocks of one FFT size, each block's
// result added into the output with its tail. Cost: O((N + M) log M) time, the output
// plus two FFT buffers of memory.
std::vector<double> fft_convolve(std::span<const double> x, std::span<const double> h);

// The same into `out`, which holds exactly x.size() + h.size() − 1 values (neither
// input empty; std::invalid_argument otherwise): the form for caller-owned buffers.
void fft_convolve_into(std::span<const double> x, std::span<const double> h, std::span<double> out);
// The same for a 32-bit signal, widened block by block as it enters the transform
// (no 64-bit copy of the whole signal); non-finite samples count as 0.
void fft_convolve_into(std::span<const float> x, std::span<const double> h, std::span<double> out);

}  // namespace pellisar
