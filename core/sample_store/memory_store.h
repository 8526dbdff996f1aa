#pragma once
// A small planar block held in RAM, with its pyramid built at construction from
// buckets of MEMORY_PYRAMID_BASE frames. The store owns the samples and nobody changes
// them afterwards.
//
// A block of MAPPED_BYTES or more is copied into an anonymous mapping of
// its own. Such stores live long (a recorded take is a row of one-second blocks) while
// the short-lived buffers around them come and go; in the ordinary heap every one of
// them would pin the free space beside it, and memory would grow well beyond the audio.

#include <cstddef>
#include <memory>
#include <string_view>

#include "common/block.h"
#include "sample_store/store.h"

namespace pellisar {

class MemoryStore final : public Store {
public:
    static constexpr size_t MAPPED_BYTES = 131072;

    // Takes the block and builds its complete pyramid (one pass over the samples);
    // a block of 0 frames gets the empty pyramid with base PYRAMID_BASES[0]. Raises
    // std::bad_alloc when a mapping cannot be made.
    explicit MemoryStore(Block block);

    std::string_view kind() const override { return "memory"; }
    // Whether the samples sit in a mapping of their own rather than in the heap.
    bool mapped() const { return static_cast<bool>(_mapping); }

    int64_t read_into(int64_t offset, BlockView out) const override;

private:
    struct Unmap {
        size_t bytes;
        void operator()(float* p) const;
    };
    const float* row(int64_t c) const { return _samples + c * frames(); }

    Block _block;  // the samples of a small block
    std::unique_ptr<float, Unmap> _mapping;  // those of a large one
    const float* _samples = nullptr;
};

}  // namespace pellisar
