#include "helpers_dsp/resample_ratio.h"

#include <algorithm>
#include <numeric>
#include <stdexcept>
#include <string>

#include "common/core_constants.h"

namespace pellisar {
namespace {

using Wide = __int128;

struct Fraction {
    int64_t num;
    int64_t den;
};

Wide abs_wide(Wide v) { return v < 0 ? -v : v; }

// |a − x| ≤ |b − x| for x = n ÷ d, compared exactly by cross-multiplication.
bool no_farther(Fraction a, Fraction b, int64_t n, int64_t d) {
    const Wide err_a = abs_wide(Wide(a.num) * d - Wide(n) * a.den);  // |a − x| × a.den × d
    const Wide err_b = abs_wide(Wide(b.num) * d - Wide(n) * b.den);
    return err_a * b.den <= err_b * a.den;
}

// The best approximation of n ÷ d (lowest terms, d > max_den) with a denominator of
// at most max_den: the last convergent that fits, or the semiconvergent between it
// and the previous one when that is strictly closer.
Fraction limit_denominator(int64_t n, int64_t d, int64_t max_den) {
    int64_t p0 = 0, q0 = 1, p1 = 1, q1 = 0;
    int64_t rn = n, rd = d;
    while (rd != 0) {
        const int64_t a = rn / rd;
        const int64_t q2 = q0 + a * q1;
        if (q2 > max_den) break;
        const int64_t p2 = p0 + a * p1;
        p0 = p1, q0 = q1, p1 = p2, q1 = q2;
        const int64_t r = rn - a * rd;
        rn = rd, rd = r;
    }
    const int64_t k = (max_den - q0) / q1;
    const Fraction semiconvergent{p0 + k * p1, q0 + k * q1};
    const Fraction convergent{p1, q1};
    return no_farther(convergent, semiconvergent, n, d) ? convergent : semiconvergent;
}

}  // namespace

ResampleRatio resample_ratio(int64_t src_rate, int64_t dst_rate) {
    if (src_rate <= 0 || dst_rate <= 0)
        throw std::invalid_argument("Sample rates must be positive, got " + std::to_string(src_rate) + " and " +
                                    std::to_string(dst_rate));
    const int64_t g = std::gcd(src_rate, dst_rate);
    Fraction f{dst_rate / g, src_rate / g};
    if (f.den > RESAMPLE_MAX_DENOMINATOR) f = limit_denominator(f.num, f.den, RESAMPLE_MAX_DENOMINATOR);
    if (f.num == 0)
        throw std::invalid_argument("Cannot resample from " + std::to_string(src_rate) + " Hz to " +
                                    std::to_string(dst_rate) + " Hz: the ratio is too small");
    return {f.num, f.den};
}

int64_t resample_context_frames(int64_t up, int64_t down) {
    const int64_t step = std::max<int64_t>(1, up);
    const int64_t half = (10 * std::max(up, down) + step - 1) / step;
    const int64_t need = std::max<int64_t>(1, half) * RESAMPLE_CONTEXT_MULT;
    const int64_t multiple = std::max<int64_t>(1, down);
    return (need + multiple - 1) / multiple * multiple;
}

}  // namespace pellisar
