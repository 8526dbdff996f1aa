#pragma once
// A dense row-major matrix of 64-bit floats: the coefficient frames, distance matrices
// and kernels of the analysis layer.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace pellisar {

struct MatrixD {
    int64_t rows = 0;
    int64_t cols = 0;
    std::vector<double> values;  // rows × cols, row after row

    MatrixD() = default;
    // Zero-filled (negative sizes read as 0).
    MatrixD(int64_t r, int64_t c)
        : rows(r > 0 ? r : 0), cols(c > 0 ? c : 0), values(static_cast<size_t>(rows * cols), 0.0) {}

    double* row(int64_t r) { return values.data() + r * cols; }
    const double* row(int64_t r) const { return values.data() + r * cols; }
    double& at(int64_t r, int64_t c) { return row(r)[c]; }
    double at(int64_t r, int64_t c) const { return row(r)[c]; }
    bool empty() const { return values.empty(); }
};

}  // namespace pellisar
