#pragma once
// The self-similarity matrix of a set of feature vectors.

#include "helpers_dsp/analysis/matrix.h"

namespace pellisar {

// D (rows × rows) with D[i][j] = the Euclidean distance between rows i and j of
// `vectors`: symmetric, with an exact zero diagonal. Cost: rows² · cols / 2;
// memory: rows² doubles.
MatrixD distance_matrix(const MatrixD& vectors);

}  // namespace pellisar
