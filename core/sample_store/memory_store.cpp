/*
 * Holds a block's samples in memory, either in the block itself or, from MAPPED_BYTES up, in an
 * anonymous mapping of their own. The constructor also builds and publishes the pyramid, so a
 * finished store has its overview at once.
 */
#include "sample_store/memory_store.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "common/core_constants.h"
#include "sample_store/peak_pyramid.h"

namespace pellisar {

// munmap needs the length as well as the address, so the deleter carries it.
void MemoryStore::Unmap::operator()(float* p) const { ::munmap(p, bytes); }

MemoryStore::MemoryStore(Block block) : Store(static_cast<int>(block.channels()), block.frames()) {
    const size_t bytes = block.size() * sizeof(float);
    if (bytes >= MAPPED_BYTES) {
        void* p = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED) throw std::bad_alloc();
        _mapping = std::unique_ptr<float, Unmap>(static_cast<float*>(p), Unmap{bytes});
        std::memcpy(p, block.data(), bytes);
        _samples = _mapping.get();
    } else {
        _block = std::move(block);
        _samples = _block.data();
    }
    // `_samples` has to be set by now, because the build reads this store. An empty store gets a
    // pyramid without levels instead.
    if (frames() == 0)
        publish_pyramid(std::make_shared<PeakPyramid>(PYRAMID_BASES.front(), std::vector<PeakLevelArrays>{}));
    else
        publish_pyramid(PeakPyramid::build(*this, MEMORY_PYRAMID_BASE));
}

int64_t MemoryStore::read_into(int64_t offset, BlockView out) const {
    // An offset outside the store is clamped, so a read at or past the end returns 0 and leaves
    // `out` untouched.
    offset = std::clamp<int64_t>(offset, 0, frames());
    const int64_t n = std::min(out.frames, frames() - offset);
    if (n <= 0) return 0;
    for (int64_t c = 0; c < channels(); ++c) std::copy_n(row(c) + offset, n, out.row(c));
    return n;
}

}  // namespace pellisar
