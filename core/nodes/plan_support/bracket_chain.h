#pragma once
// The Bracket filter as a chunk chain: the high-pass side then the low-pass side of
// one-pole stages, with state carried from chunk to chunk. The EQ's Bracket and the
// dedicated Highpass and Lowpass run this same chain, so either route gives the same audio.

#include "nodes/plan_support/chunk_loop.h"

namespace pellisar {

struct BracketSides {
    double g_hp = 0.0;  // tpt_one_pole_g of the high-pass corner
    int hp_stages = 0;  // 0: no high-pass
    double g_lp = 0.0;
    int lp_stages = 0;  // 0: no low-pass
};

// A chain over `channels` rows starting from zero state. Copies share the state.
// Cost per chunk: one pass over each channel pair, no 64-bit copy of the chunk.
ChunkChain bracket_chain(const BracketSides& sides, int channels);

}  // namespace pellisar
