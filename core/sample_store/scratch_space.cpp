/*
 * Hands out one shared scratch store under a mutex, making another when the channel count differs
 * or the last was released; a factory's lambda owns the space and so keeps it alive.
 */
#include "sample_store/scratch_space.h"

namespace pellisar {

std::shared_ptr<ScratchStore> ScratchSpace::store_for(int channels) {
    std::scoped_lock lock(_mutex);
    if (!_store || _store->channels() != channels) _store = std::make_shared<ScratchStore>(channels);
    return _store;
}

std::shared_ptr<ScratchStore> ScratchSpace::current() const {
    std::scoped_lock lock(_mutex);
    return _store;
}

void ScratchSpace::release(const std::shared_ptr<ScratchStore>& store) {
    std::scoped_lock lock(_mutex);
    // Comparing first keeps a late release from dropping a newer store.
    if (_store == store) _store.reset();
}

ScratchFactory::ScratchFactory(std::shared_ptr<ScratchSpace> space)
    : _make([space = std::move(space)](int channels) { return space->store_for(channels); }) {}

}  // namespace pellisar
