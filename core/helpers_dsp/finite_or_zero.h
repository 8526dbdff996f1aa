#pragma once
// A sample or a figure that is not finite counts as zero.

#include <cmath>

namespace pellisar {

template <class T>
T finite_or_zero(T v) {
    return std::isfinite(v) ? v : T(0);
}

}  // namespace pellisar
