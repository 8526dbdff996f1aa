/*
 * Builds a filter closure that keeps its own copy of the sides and carries both filter states from
 * one call to the next, so chunks must arrive in order.
 */
#include "nodes/plan_support/bracket_chain.h"

#include <memory>
#include <vector>

#include "common/core_constants.h"
#include "helpers_dsp/filter_kernels.h"

namespace pellisar {

ChunkChain bracket_chain(const BracketSides& sides, int channels) {
    struct State {
        std::vector<double> hp, lp;
    };
    // Room for the largest stage count per channel, whatever `sides` asks for.
    const auto size = static_cast<size_t>(channels) * BRACKET_POLES_MAX;
    auto state = std::make_shared<State>(State{std::vector<double>(size, 0.0), std::vector<double>(size, 0.0)});
    return [sides, state](ConstBlockView in, BlockView out) {
        bracket_block_into(in, out, sides.g_hp, sides.hp_stages, sides.g_lp, sides.lp_stages, state->hp, state->lp);
    };
}

}  // namespace pellisar
