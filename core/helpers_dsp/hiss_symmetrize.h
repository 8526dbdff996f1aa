#pragma once
// The two stateless filters of Kill Hiss (a zero-phase Butterworth low-pass) and
// Symmetrize Phase (a cascade of first-order all-pass sections); the planner pads each
// chunk with context on both sides.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "common/block.h"
#include "common/core_constants.h"
#include "helpers_dsp/signal/sos.h"

namespace pellisar {

// Order KILL_HISS_ORDER Butterworth low-pass at KILL_HISS_CUTOFF_HZ as sections; absent
// when half the rate is at or below the cutoff or the signal routines are missing.
std::optional<std::vector<Biquad>> hiss_filter_sos(int64_t rate);

// The sections run forward then backward over each channel (zero phase, the design's
// magnitude squared); same shape, 32-bit. Zero frames come back unchanged. Cost: two
// passes per section per channel, one row buffer per channel.
Block apply_sos_zero_phase(ConstBlockView block, std::span<const Biquad> sections);

struct SymmetrizeCoeffs {
    std::array<double, 2> b{};  // (c, 1)
    std::array<double, 2> a{};  // (1, c)
    double pole = 0.0;          // c
};

// The all-pass (c + z⁻¹) / (1 + c·z⁻¹) at SYMMETRIZE_FC_HZ, c = (t − 1)/(t + 1) with
// t = tan(π·fc / rate); absent when half the rate is at or below fc or the signal
// routines are missing.
std::optional<SymmetrizeCoeffs> symmetrize_coeffs(double rate);

// Leading frames a chunked causal cascade needs to settle: max(FILTER_CONTEXT_FRAMES,
// ceil(SYMMETRIZE_PASSES·ln(SYMMETRIZE_SETTLE_EPS) / ln|c|)), or FILTER_CONTEXT_FRAMES
// when there is no section or |c| is not strictly between 0 and 1.
int64_t symmetrize_context_frames(double rate);

// `passes` causal runs of the section (b, a) from rest over each channel, each pass
// rounded to 32-bit before the next; same shape. Passes are clamped to 0..64. Cost:
// one pass per run per channel.
Block apply_allpass_cascade(ConstBlockView block, std::span<const double> b, std::span<const double> a,
                            int passes = SYMMETRIZE_PASSES);

}  // namespace pellisar
