/*
 * Copies a block into a zeroed one of the wanted length, so a longer block loses its tail and a
 * shorter one ends in silence.
 */
#include "nodes/plan_support/fit_frames.h"

#include <algorithm>

namespace pellisar {

Block fit_frames(Block block, int64_t frames) {
    frames = std::max<int64_t>(0, frames);
    if (block.frames() == frames) return block;
    Block fitted = Block::zeros(block.channels(), frames);
    const int64_t kept = std::min(frames, block.frames());
    for (int64_t c = 0; c < block.channels(); ++c) std::copy_n(block.row(c), kept, fitted.row(c));
    return fitted;
}

}  // namespace pellisar
