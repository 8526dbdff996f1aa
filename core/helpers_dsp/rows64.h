#pragma once
// 64-bit planar rows for the effect kernels, which compute in doubles: one vector per
// channel, all of one length. Converting from a 32-bit view is one pass.

#include <vector>

#include "common/block.h"

namespace pellisar {

using Rows64 = std::vector<std::vector<double>>;

inline Rows64 rows64_of(ConstBlockView v) {
    Rows64 out(static_cast<size_t>(v.channels));
    for (int64_t c = 0; c < v.channels; ++c) out[static_cast<size_t>(c)].assign(v.row(c), v.row(c) + v.frames);
    return out;
}

}  // namespace pellisar
