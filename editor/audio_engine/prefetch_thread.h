#pragma once
// The one prefetch thread of a playback: it shares ownership of the playback's ring,
// so it may outlive the playback (a read that hangs past the join's timeout) without
// ever touching another playback's state.

#include <chrono>
#include <future>
#include <memory>
#include <thread>

namespace pellisar {

class PlaybackRing;

class PrefetchThread {
public:
    // Starts the thread, named PLAYBACK_PREFETCH_THREAD_NAME, running the ring's prefetch
    // loop until the ring stops playing or drains.
    explicit PrefetchThread(std::shared_ptr<PlaybackRing> ring);
    // Ends like `finish`.
    ~PrefetchThread();
    PrefetchThread(const PrefetchThread&) = delete;
    PrefetchThread& operator=(const PrefetchThread&) = delete;

    // Clears the ring's playing flag and waits up to `timeout` for the thread; a thread
    // still inside a read then is let go (detached) with its own ring. True when joined.
    bool finish(std::chrono::milliseconds timeout);

private:
    std::shared_ptr<PlaybackRing> _ring;
    std::future<void> _done;
    std::thread _thread;
};

}  // namespace pellisar
