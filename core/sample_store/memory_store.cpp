#include "sample_store/memory_store.h"

#include <algorithm>
#include <memory>

#include "common/core_constants.h"
#include "sample_store/peak_pyramid.h"

namespace pellisar {

MemoryStore::MemoryStore(Block block)
    : Store(static_cast<int>(block.channels()), block.frames()), block_(std::move(block)) {
    if (block_.frames() == 0)
        publish_pyramid(std::make_shared<PeakPyramid>(PYRAMID_BASES.front(), std::vector<PeakLevelArrays>{}));
    else
        publish_pyramid(PeakPyramid::build(*this));
}

int64_t MemoryStore::read_into(int64_t offset, BlockView out) const {
    offset = std::clamp<int64_t>(offset, 0, block_.frames());
    const int64_t n = std::min(out.frames, block_.frames() - offset);
    if (n <= 0) return 0;
    for (int64_t c = 0; c < block_.channels(); ++c) std::copy_n(block_.row(c) + offset, n, out.row(c));
    return n;
}

}  // namespace pellisar
