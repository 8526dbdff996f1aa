/*
 * Runs a ring's prefetch loop on its own thread and ends it within a bounded wait.
 */
#include "audio_engine/prefetch_thread.h"

#include <pthread.h>

#include "audio_engine/playback_constants.h"
#include "audio_engine/playback_ring.h"

namespace pellisar {

PrefetchThread::PrefetchThread(std::shared_ptr<PlaybackRing> ring) : _ring(std::move(ring)) {
    std::promise<void> done;
    _done = done.get_future();
    _thread = std::thread([ring = _ring, done = std::move(done)]() mutable {
        pthread_setname_np(pthread_self(), PLAYBACK_PREFETCH_THREAD_NAME);
        ring->run_prefetch(PLAYBACK_PREFETCH_SLEEP_S);
        done.set_value();
    });
}

PrefetchThread::~PrefetchThread() {
    finish(std::chrono::milliseconds(static_cast<int>(PLAYBACK_PREFETCH_JOIN_S * 1000)));
}

bool PrefetchThread::finish(std::chrono::milliseconds timeout) {
    if (!_thread.joinable()) return true;
    _ring->set_playing(false);
    // `std::thread::join` has no timeout, so the promise set at the thread's end supplies one; the
    // join after it is brief.
    if (_done.wait_for(timeout) == std::future_status::ready) {
        _thread.join();
        return true;
    }
    // Destroying a `std::thread` that is still joinable would terminate the program.
    _thread.detach();
    return false;
}

}  // namespace pellisar
