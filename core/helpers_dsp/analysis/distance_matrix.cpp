/*
 * Measures each pair of rows once, as the root of the summed squared differences, and writes the
 * result to both mirrored cells of a square matrix.
 */
#include "helpers_dsp/analysis/distance_matrix.h"

#include <cmath>

namespace pellisar {

MatrixD distance_matrix(const MatrixD& vectors) {
    const int64_t n = vectors.rows;
    MatrixD d(n, n);
    for (int64_t i = 0; i < n; ++i) {
        const double* a = vectors.row(i);
        // Starting past i leaves the diagonal at the zero that MatrixD filled in.
        for (int64_t j = i + 1; j < n; ++j) {
            const double* b = vectors.row(j);
            double sum = 0.0;
            for (int64_t k = 0; k < vectors.cols; ++k) {
                const double diff = a[k] - b[k];
                sum += diff * diff;
            }
            const double distance = std::sqrt(sum);
            d.at(i, j) = distance;
            d.at(j, i) = distance;
        }
    }
    return d;
}

}  // namespace pellisar
