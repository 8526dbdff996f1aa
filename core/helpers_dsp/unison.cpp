/*
 * Mixes in double precision: dry rows are scaled first, then the voices are added on top, with
 * non-finite samples read as silence.
 */
#include "helpers_dsp/unison.h"

#include <cmath>

#include "common/core_constants.h"

namespace pellisar {

namespace {

double voice_at(std::span<const float> v, size_t i) {
    return i < v.size() && std::isfinite(v[i]) ? static_cast<double>(v[i]) : 0.0;
}

}  // namespace

Rows64 unison_mix(ConstBlockView block, std::span<const float> up, std::span<const float> down, double spread) {
    Rows64 out = rows64_of(block);
    const double centre = UNISON_CENTRE_GAIN;
    // A spread of 50 gives half the centre gain; a non-finite one drops the voices and keeps the
    // dry signal.
    const double side = std::isfinite(spread) ? spread / 100.0 * centre : 0.0;
    for (auto& row : out)
        for (double& x : row) x = std::isfinite(x) ? x * centre : 0.0;
    if (out.empty()) return out;
    // A single row is both first and last, so without the halving it would take both voices at
    // full side gain.
    if (out.size() == 1) {
        auto& y = out[0];
        for (size_t i = 0; i < y.size(); ++i) y[i] += (voice_at(up, i) + voice_at(down, i)) * 0.5 * side;
        return out;
    }
    auto& first = out.front();
    auto& last = out.back();
    // The row's length sets the bound, so extra voice samples are ignored.
    for (size_t i = 0; i < first.size(); ++i) first[i] += voice_at(up, i) * side;
    for (size_t i = 0; i < last.size(); ++i) last[i] += voice_at(down, i) * side;
    return out;
}

}  // namespace pellisar
