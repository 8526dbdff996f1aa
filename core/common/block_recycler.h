#pragma once
// Blocks handed back once a chunked pass is done with them, to be filled again: the
// pass then takes its few chunk blocks once instead of fresh memory for every chunk
// (on the machines we run on, memory touched for the first time costs far more than
// the copy into it). Thread-safe: one thread gives, another takes.

#include <cstdint>
#include <mutex>
#include <utility>
#include <vector>

#include "common/block.h"

namespace pellisar {

class BlockRecycler {
public:
    // Blocks kept at most; more given back are dropped.
    static constexpr size_t MOST_KEPT = 4;

    // A kept block of exactly this shape (its samples as they were left), else a new one.
    Block take(int64_t channels, int64_t frames) {
        {
            std::lock_guard lock(_mutex);
            for (auto it = _kept.begin(); it != _kept.end(); ++it) {
                if (it->channels() != channels || it->frames() != frames) continue;
                Block block = std::move(*it);
                _kept.erase(it);
                return block;
            }
        }
        return Block(channels, frames);
    }

    void give(Block block) {
        if (block.empty()) return;
        std::lock_guard lock(_mutex);
        if (_kept.size() < MOST_KEPT) _kept.push_back(std::move(block));
    }

private:
    std::mutex _mutex;
    std::vector<Block> _kept;
};

}  // namespace pellisar
