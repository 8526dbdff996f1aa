#pragma once
// Full linear convolution by partitioned overlap-save FFT, in 64-bit floats.

#include <span>
#include <vector>

namespace pellisar {

// x * h, x.size() + h.size() − 1 values (none when either is empty), on the calling
// thread. The response's partitions are transformed once; the signal goes through in
// blocks of one partition (see PartitionedConvolver). Cost: O((N + M)·(log B + M / B))
// time for partitions of B frames; memory: the output, the response's spectra and a
// delay line of as many.
std::vector<double> fft_convolve(std::span<const double> x, std::span<const double> h);

// The same into `out`, which holds exactly x.size() + h.size() − 1 values (neither
// input empty; std::invalid_argument otherwise): the form for caller-owned buffers.
void fft_convolve_into(std::span<const double> x, std::span<const double> h, std::span<double> out);
// The same for a 32-bit signal, widened block by block as it enters the transform
// (no 64-bit copy of the whole signal); non-finite samples count as 0 (a signal that
// holds any is first copied with them cleared).
void fft_convolve_into(std::span<const float> x, std::span<const double> h, std::span<double> out);

}  // namespace pellisar
