#pragma once
// A document's scratch space: the scratch store new audio of one channel count is
// appended to, made on first use. It is shared-owned, so a planner running on a job
// thread holds the space itself through a ScratchFactory and never needs the
// document it came from to be writable.

#include <functional>
#include <memory>
#include <mutex>
#include <type_traits>
#include <utility>

#include "sample_store/scratch_store.h"

namespace pellisar {

class ScratchSpace {
public:
    // The store for `channels`; a store of another channel count is let go (it lives
    // on while segments view it) and a new one made. Thread-safe.
    std::shared_ptr<ScratchStore> store_for(int channels);
    // The store in use, or null before the first request.
    std::shared_ptr<ScratchStore> current() const;
    // Lets go of `store` when it is still the one in use, so the next request makes
    // a new file; another store is left alone.
    void release(const std::shared_ptr<ScratchStore>& store);

private:
    mutable std::mutex _mutex;
    std::shared_ptr<ScratchStore> _store;
};

// Hands out the scratch store to append to for a channel count. Made from a scratch
// space (which it keeps alive) or from any callable; an empty factory has none, and
// `materialise` refuses to spill to it.
class ScratchFactory {
public:
    using Make = std::function<std::shared_ptr<ScratchStore>(int channels)>;

    ScratchFactory() = default;
    explicit ScratchFactory(std::shared_ptr<ScratchSpace> space);
    template <class Fn>
        requires(!std::is_same_v<std::decay_t<Fn>, ScratchFactory> &&
                 std::is_invocable_r_v<std::shared_ptr<ScratchStore>, Fn&, int>)
    ScratchFactory(Fn make) : _make(std::move(make)) {}

    // May raise the store's creation errors.
    std::shared_ptr<ScratchStore> operator()(int channels) const { return _make(channels); }
    explicit operator bool() const { return static_cast<bool>(_make); }

private:
    Make _make;
};

}  // namespace pellisar
