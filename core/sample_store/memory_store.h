#pragma once
// A small planar block held in RAM, with its pyramid built at construction from
// buckets of MEMORY_PYRAMID_BASE frames. The store owns the block and nobody changes
// it afterwards.

#include <string_view>

#include "common/block.h"
#include "sample_store/store.h"

namespace pellisar {

class MemoryStore final : public Store {
public:
    // Takes the block and builds its complete pyramid (one pass over the samples);
    // a block of 0 frames gets the empty pyramid with base PYRAMID_BASES[0].
    explicit MemoryStore(Block block);

    std::string_view kind() const override { return "memory"; }
    const Block& block() const { return _block; }

    int64_t read_into(int64_t offset, BlockView out) const override;

private:
    Block _block;
};

}  // namespace pellisar
