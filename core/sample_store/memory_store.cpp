#include "sample_store/memory_store.h"

#include <algorithm>
#include <memory>

#include "common/core_constants.h"
#include "sample_store/peak_pyramid.h"

namespace pellisar {

MemoryStore::MemoryStore(Block block)
    : Store(static_cast<int>(block.channels()), block.frames()), _block(std::move(block)) {
    if (_block.frames() == 0)
        publish_pyramid(std::make_shared<PeakPyramid>(PYRAMID_BASES.front(), std::vector<PeakLevelArrays>{}));
    else
        publish_pyramid(PeakPyramid::build(*this, MEMORY_PYRAMID_BASE));
}

int64_t MemoryStore::read_into(int64_t offset, BlockView out) const {
    offset = std::clamp<int64_t>(offset, 0, _block.frames());
    const int64_t n = std::min(out.frames, _block.frames() - offset);
    if (n <= 0) return 0;
    for (int64_t c = 0; c < _block.channels(); ++c) std::copy_n(_block.row(c) + offset, n, out.row(c));
    return n;
}

}  // namespace pellisar
