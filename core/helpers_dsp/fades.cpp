/*
 * Builds rising fade curves, whole or in part. The shape key is resolved to a FadeShape, and
 * fill_curve then evaluates that shape at each position of the requested range. No state is kept
 * between calls: a value depends only on its absolute position, the full length and the shape, so
 * parts computed in any order join into the whole curve.
 */
#include "helpers_dsp/fades.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace pellisar {

FadeShape fade_shape_from_key(std::string_view key) {
    if (key == "exponential") return FadeShape::Exponential;
    if (key == "logarithmic") return FadeShape::Logarithmic;
    if (key == "s_curve") return FadeShape::SCurve;
    if (key == "sine") return FadeShape::Sine;
    return FadeShape::Linear;
}

double fade_shape_value(FadeShape shape, double t) {
    switch (shape) {
        case FadeShape::Exponential: return t * t;
        case FadeShape::Logarithmic: return std::sqrt(t);
        case FadeShape::SCurve: return 0.5 - 0.5 * std::cos(std::numbers::pi * t);
        case FadeShape::Sine: return std::sin(std::numbers::pi * t / 2.0);
        case FadeShape::Linear: break;
    }
    return t;
}

namespace {

// Values k in [first, first + count) of a curve over t_k = k / (n − 1), n ≥ 2. The
// ends are pinned: a fade must start at silence and end at full level whatever the
// rounding of cos and sin near 0 and 1.
template <FadeShape shape>
void fill_curve(float* out, int64_t n, int64_t first, int64_t count) {
    const double last = static_cast<double>(n - 1);
    for (int64_t i = 0; i < count; ++i) {
        // Time comes from the absolute position, not the index in the part: with n = 5 and first =
        // 2, the first value is taken at t = 2 / 4 = 0.5.
        const int64_t k = first + i;
        double value = 0.0;
        if (k == n - 1) value = 1.0;
        else if (k > 0) value = fade_shape_value(shape, static_cast<double>(k) / last);
        out[i] = static_cast<float>(value);
    }
}

}  // namespace

std::vector<float> fade_curve_part(int64_t n, int64_t first, int64_t count, std::string_view shape) {
    const int64_t length = std::max<int64_t>(n, 0);
    first = std::clamp<int64_t>(first, 0, length);
    // The limit depends on the clamped start, so first must be clamped before count. With n = 10,
    // first = 8 and count = 5 this leaves 2 values; a start of −2 moves to 0 without shortening
    // the count.
    count = std::clamp<int64_t>(count, 0, length - first);
    std::vector<float> curve(static_cast<size_t>(count));
    if (count == 0) return curve;
    if (n == 1) {
        curve[0] = 1.0f;
        return curve;
    }
    float* out = curve.data();
    // The shape is chosen once per call and passed as a template argument, so the loop inside
    // works with a constant shape.
    switch (fade_shape_from_key(shape)) {
        case FadeShape::Linear: fill_curve<FadeShape::Linear>(out, n, first, count); break;
        case FadeShape::Exponential: fill_curve<FadeShape::Exponential>(out, n, first, count); break;
        case FadeShape::Logarithmic: fill_curve<FadeShape::Logarithmic>(out, n, first, count); break;
        case FadeShape::SCurve: fill_curve<FadeShape::SCurve>(out, n, first, count); break;
        case FadeShape::Sine: fill_curve<FadeShape::Sine>(out, n, first, count); break;
    }
    return curve;
}

std::vector<float> fade_curve(int64_t n, std::string_view shape) { return fade_curve_part(n, 0, n, shape); }

}  // namespace pellisar
