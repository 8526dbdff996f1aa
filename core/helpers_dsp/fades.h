#pragma once
// Rising fade curves of five shapes. A fade-out is the same curve reversed.

#include <cstdint>
#include <string_view>
#include <vector>

#include "common/core_constants.h"

namespace pellisar {

enum class FadeShape { Linear, Exponential, Logarithmic, SCurve, Sine };

// Which way a fade goes: In rises over its range, Out is the rising curve reversed.
enum class FadeDirection { In, Out };

// "linear" t, "exponential" t², "logarithmic" √t, "s_curve" 0.5 − 0.5·cos(πt),
// "sine" sin(πt/2); any other key is Linear.
FadeShape fade_shape_from_key(std::string_view key);

// The rising curve c(t) of `shape` at t in [0, 1], in 64-bit float.
double fade_shape_value(FadeShape shape, double t);

// n rising values at t_k = k / (n − 1), computed in 64-bit float and returned as
// 32-bit floats: exactly 0.0 first and exactly 1.0 last. n ≤ 0 gives an empty curve,
// n = 1 the single value 1.0. Cost: one evaluation per value.
std::vector<float> fade_curve(int64_t n, std::string_view shape = FADE_SHAPE_DEFAULT);

// Values [first, first + count) of `fade_curve(n, shape)`, bit for bit, so a long fade
// applied chunk by chunk only computes the positions of each chunk. The range is
// clamped to [0, n).
std::vector<float> fade_curve_part(int64_t n, int64_t first, int64_t count,
                                   std::string_view shape = FADE_SHAPE_DEFAULT);

}  // namespace pellisar
