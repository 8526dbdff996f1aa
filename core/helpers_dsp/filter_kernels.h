#pragma once
// The Bracket high-pass and low-pass: cascades of topology-preserving trapezoidal
// one-pole stages (6 dB per octave each), with caller-owned state.

#include <cstdint>
#include <utility>
#include <vector>

#include "common/block.h"
#include "common/block_d.h"

namespace pellisar {

// (hp, lp): hp = min(max(hp_hz, 20), 0.35·rate); lp = min(max(lp_hz, hp), 0.35·rate).
std::pair<double, double> bracket_clamps(double hp_hz, double lp_hz, double rate);

// G = g / (1 + g) with g = tan(π·f / rate); callers pass corners from bracket_clamps.
double tpt_one_pole_g(double freq, double rate);

// High-pass stages then low-pass stages over every channel, in 64-bit. Each state holds
// BRACKET_POLES_MAX values per channel (channel c, stage k at c·BRACKET_POLES_MAX + k);
// states shorter than that are grown with zeros. Stage counts are clamped to
// 0..BRACKET_POLES_MAX and G to [0, 1], so the states are never overrun and every stage
// stays stable; a side with 0 stages is skipped. Zero frames give an empty block and
// leave the states alone. Cost: one pass over the block for up to BRACKET_POLES_MAX
// stages (two for more), channels in pairs, one allocation for the result.
BlockD bracket_block(ConstBlockView block, double g_hp, int hp_stages, double g_lp, int lp_stages,
                     std::vector<double>& hp_state, std::vector<double>& lp_state);

// The same filter written to `out` (same shape, may be the same rows) as 32-bit: the
// samples of bracket_block(...).to_block() without the 64-bit block; the states carry
// over in the same way. Nothing is allocated once the states have their size.
void bracket_block_into(ConstBlockView in, BlockView out, double g_hp, int hp_stages, double g_lp, int lp_stages,
                        std::vector<double>& hp_state, std::vector<double>& lp_state);

}  // namespace pellisar
