#pragma once
// A guarded pointer from worker threads to a bridge on the GUI thread. Runnables hold
// the gate by shared pointer; the bridge closes it in its destructor. An emit through
// a closed gate is skipped, so a result that comes after the bridge is gone (the editor
// shut down, or a 5 s wait on its pool timed out) never calls into a destroyed object.

#include <memory>
#include <mutex>

namespace pellisar {

template <class Bridge>
class BridgeGate {
public:
    explicit BridgeGate(Bridge* bridge) : _bridge(bridge) {}

    // Runs `fn(bridge)` while the bridge is alive; the bridge's destructor waits for it.
    // `fn` only emits a queued signal, so the wait is short. Any thread.
    template <class Fn>
    void with(Fn&& fn) {
        std::scoped_lock lock(_lock);
        if (_bridge) fn(*_bridge);
    }
    // Called by the bridge before it hands a worker's report on (GUI thread): waits for an
    // emit still running through the gate, so all the worker made before it (a document,
    // a job's result) is ordered before what the GUI thread does next by a lock the thread
    // sanitizer sees. Qt's own lock orders the queued call too, but Qt is not instrumented.
    void order_after_emits() { std::scoped_lock lock(_lock); }
    // Called by the bridge's destructor (GUI thread).
    void close() {
        std::scoped_lock lock(_lock);
        _bridge = nullptr;
    }

private:
    std::mutex _lock;
    Bridge* _bridge;
};

}  // namespace pellisar
