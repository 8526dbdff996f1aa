#pragma once
// Decibel conversion of linear gains and levels, the one place the model converts
// (decibels only appear at the edges: everything inside the model is a linear
// factor). The vectorised level computers of the dynamics keep their own fast
// logarithm; everything else converts here.

#include <algorithm>
#include <cmath>
#include <limits>

namespace pellisar {

// 10^(db / 20).
inline double db_to_lin(double db) { return std::pow(10.0, db / 20.0); }

// 20 × log10(|lin|); minus infinity for 0.
inline double lin_to_db(double lin) {
    const double magnitude = std::abs(lin);
    if (magnitude == 0.0) return -std::numeric_limits<double>::infinity();
    return 20.0 * std::log10(magnitude);
}

// 20 × log10(max(floor, lin)): a level that never falls below `floor`'s decibels
// (a NaN level counts as the floor).
inline double floored_lin_to_db(double lin, double floor) { return 20.0 * std::log10(std::max(floor, lin)); }

}  // namespace pellisar
