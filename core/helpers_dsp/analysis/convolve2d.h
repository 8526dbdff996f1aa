#pragma once
// Two-dimensional convolution that keeps the input's size, with mirrored edges.

#include <cstdint>

#include "helpers_dsp/analysis/matrix.h"

namespace pellisar {

// out[i][j] = Σ_a Σ_b kernel[a][b] · x[i + ⌊(kh − 1) / 2⌋ − a][j + ⌊(kw − 1) / 2⌋ − b]
// for a kernel of kh × kw: a true convolution (an impulse comes out as the kernel,
// centred on it), with the output the size of `x`.
// Boundary: an index outside 0 … n − 1 is mirrored with the edge element repeated
// (−1 reads 0, −2 reads 1; n reads n − 1, n + 1 reads n − 2), and this reflection
// repeats for kernels wider than x itself.
// An empty x or kernel gives a zero matrix of x's size. Cost: x's size times the
// kernel's non-zero taps; memory: one matrix of x's size.
MatrixD convolve2d_same_symmetric(const MatrixD& x, const MatrixD& kernel);

// The n × n identity divided by n: convolving with it averages along the diagonals.
MatrixD diagonal_mean_kernel(int64_t n);

}  // namespace pellisar
