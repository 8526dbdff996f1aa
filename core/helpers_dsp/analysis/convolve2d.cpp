#include "helpers_dsp/analysis/convolve2d.h"

#include <algorithm>
#include <vector>

namespace pellisar {
namespace {

// The index that position p of an extended axis of length n reads.
int64_t mirrored(int64_t p, int64_t n) {
    if (p >= 0 && p < n) return p;
    const int64_t period = 2 * n;
    int64_t m = p % period;
    if (m < 0) m += period;
    return m < n ? m : period - 1 - m;
}

// For a shift s, the source index of every output index 0 … n − 1 (i + s, mirrored).
std::vector<int64_t> shifted_indices(int64_t n, int64_t shift) {
    std::vector<int64_t> index(static_cast<size_t>(n));
    for (int64_t i = 0; i < n; ++i) index[static_cast<size_t>(i)] = mirrored(i + shift, n);
    return index;
}

// out += weight · x shifted by (row_shift, col_shift), edges mirrored.
void add_shifted(const MatrixD& x, double weight, int64_t row_shift, int64_t col_shift, MatrixD& out) {
    const std::vector<int64_t> rows = shifted_indices(x.rows, row_shift);
    const std::vector<int64_t> cols = shifted_indices(x.cols, col_shift);
    const int64_t first_inner = std::clamp<int64_t>(-col_shift, 0, x.cols);
    const int64_t end_inner = std::max<int64_t>(first_inner, std::min(x.cols, x.cols - col_shift));
    for (int64_t i = 0; i < x.rows; ++i) {
        const double* src = x.row(rows[static_cast<size_t>(i)]);
        double* dst = out.row(i);
        for (int64_t j = 0; j < first_inner; ++j) dst[j] += weight * src[cols[static_cast<size_t>(j)]];
        // The columns that need no mirroring form one contiguous run the compiler vectorises.
        for (int64_t j = first_inner; j < end_inner; ++j) dst[j] += weight * src[j + col_shift];
        for (int64_t j = end_inner; j < x.cols; ++j) dst[j] += weight * src[cols[static_cast<size_t>(j)]];
    }
}

}  // namespace

MatrixD convolve2d_same_symmetric(const MatrixD& x, const MatrixD& kernel) {
    MatrixD out(x.rows, x.cols);
    if (x.empty() || kernel.empty()) return out;
    const int64_t row_centre = (kernel.rows - 1) / 2;
    const int64_t col_centre = (kernel.cols - 1) / 2;
    for (int64_t a = 0; a < kernel.rows; ++a)
        for (int64_t b = 0; b < kernel.cols; ++b) {
            const double weight = kernel.at(a, b);
            if (weight != 0.0) add_shifted(x, weight, row_centre - a, col_centre - b, out);
        }
    return out;
}

MatrixD diagonal_mean_kernel(int64_t n) {
    MatrixD kernel(n, n);
    for (int64_t i = 0; i < n; ++i) kernel.at(i, i) = 1.0 / static_cast<double>(n);
    return kernel;
}

}  // namespace pellisar
