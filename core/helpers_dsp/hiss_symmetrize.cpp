/*
 * Designs and applies two filters that keep no state between calls: a low-pass run in both
 * directions and a repeated all-pass. The design functions return nothing when the rate is too low
 * for the filter. Both apply functions copy the block, filter one channel at a time in a 64-bit
 * row and round back to 32-bit. `symmetrize_context_frames` turns the all-pass design into the
 * lead-in that a chunk needs.
 */
#include "helpers_dsp/hiss_symmetrize.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "helpers_dsp/signal/butterworth.h"
#include "helpers_dsp/signal/lfilter.h"
#include "helpers_dsp/signal/zero_phase.h"

namespace pellisar {

namespace {
constexpr int MAX_ALLPASS_PASSES = 64;
}  // namespace

std::optional<std::vector<Biquad>> hiss_filter_sos(int64_t rate) {
    if (!HAS_SIGNAL_ROUTINES) return std::nullopt;
    const double nyquist = static_cast<double>(rate) / 2.0;
    // Keeps the cutoff handed to the design, a fraction of Nyquist, strictly below 1.
    if (nyquist <= KILL_HISS_CUTOFF_HZ) return std::nullopt;
    return butter_lowpass_sos(KILL_HISS_ORDER, KILL_HISS_CUTOFF_HZ / nyquist);
}

Block apply_sos_zero_phase(ConstBlockView block, std::span<const Biquad> sections) {
    Block out = Block::copy_of(block);
    if (block.frames <= 0) return out;
    std::vector<double> row(static_cast<size_t>(block.frames));
    for (int64_t c = 0; c < block.channels; ++c) {
        const float* src = block.row(c);
        std::copy_n(src, block.frames, row.begin());
        sosfiltfilt(sections, row.data(), block.frames);
        float* dst = out.row(c);
        for (int64_t f = 0; f < block.frames; ++f) dst[f] = static_cast<float>(row[f]);
    }
    return out;
}

std::optional<SymmetrizeCoeffs> symmetrize_coeffs(double rate) {
    // Written as a negated `>` so that a NaN rate is refused too.
    if (!HAS_SIGNAL_ROUTINES || !(rate / 2.0 > SYMMETRIZE_FC_HZ)) return std::nullopt;
    const double t = std::tan(std::numbers::pi * SYMMETRIZE_FC_HZ / rate);
    const double c = (t - 1.0) / (t + 1.0);
    return SymmetrizeCoeffs{{c, 1.0}, {1.0, c}, c};
}

int64_t symmetrize_context_frames(double rate) {
    const auto coeffs = symmetrize_coeffs(rate);
    if (!coeffs) return FILTER_CONTEXT_FRAMES;
    const double mag = std::abs(coeffs->pole);
    // Outside this range the logarithm below would be zero or infinite, or the response would not
    // decay.
    if (!(mag > 0.0 && mag < 1.0)) return FILTER_CONTEXT_FRAMES;
    // The response of one pass shrinks by |c| per frame, so the frames needed solve |c|^n = eps.
    // With |c| = 0.5, eps = 0.001 and 2 passes, that is 2 · 9.97, rounded up to 20. The sign of c
    // does not matter here.
    const double need = std::ceil(SYMMETRIZE_PASSES * std::log(SYMMETRIZE_SETTLE_EPS) / std::log(mag));
    return std::max<int64_t>(FILTER_CONTEXT_FRAMES, static_cast<int64_t>(need));
}

Block apply_allpass_cascade(ConstBlockView block, std::span<const double> b, std::span<const double> a,
                            int passes) {
    Block out = Block::copy_of(block);
    if (block.frames <= 0) return out;
    passes = std::clamp(passes, 0, MAX_ALLPASS_PASSES);
    const size_t order = std::max(b.size(), a.size());
    std::vector<double> row(static_cast<size_t>(block.frames));
    // One value fewer than the longer coefficient list; the test stops the unsigned subtraction
    // from wrapping when both lists are empty.
    std::vector<double> z(order > 0 ? order - 1 : 0);
    for (int64_t c = 0; c < block.channels; ++c) {
        float* dst = out.row(c);
        for (int p = 0; p < passes; ++p) {
            // dst already holds the previous pass's rounded output, or the input copy on the first
            // pass.
            std::copy_n(dst, block.frames, row.begin());
            std::fill(z.begin(), z.end(), 0.0);
            lfilter(b, a, row.data(), row.data(), block.frames, z);
            for (int64_t f = 0; f < block.frames; ++f) dst[f] = static_cast<float>(row[f]);
        }
    }
    return out;
}

}  // namespace pellisar
