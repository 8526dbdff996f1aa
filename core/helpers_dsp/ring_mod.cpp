/*
 * Multiplies every channel by one shared sine, whose phase comes from the running frame position
 * in the caller's state, so consecutive chunks must pass the same state.
 */
#include "helpers_dsp/ring_mod.h"

#include <cmath>
#include <numbers>
#include <vector>

namespace pellisar {

Rows64 ring_mod_block(ConstBlockView block, double carrier_hz, double rate, RingModState& state) {
    Rows64 out = rows64_of(block);
    // Written as a negated comparison so that a NaN carrier also returns the copy.
    if (block.frames == 0 || !(carrier_hz > 0.0)) return out;
    // Without a positive rate the phase stays at 0, so the output is silence rather than a copy.
    const double cycles_per_frame = rate > 0.0 ? carrier_hz / rate : 0.0;
    std::vector<double> carrier(static_cast<size_t>(block.frames));
    for (int64_t i = 0; i < block.frames; ++i) {
        // The fractional cycle keeps the sine's argument small on long runs.
        double cyc = cycles_per_frame * static_cast<double>(state.pos + i);
        cyc -= std::floor(cyc);
        carrier[static_cast<size_t>(i)] = std::isfinite(cyc) ? std::sin(2.0 * std::numbers::pi * cyc) : 0.0;
    }
    state.pos += block.frames;
    for (auto& row : out)
        for (size_t i = 0; i < row.size(); ++i) row[i] = std::isfinite(row[i]) ? row[i] * carrier[i] : 0.0;
    return out;
}

}  // namespace pellisar
