/*
 * Spreads posted writes over worker threads and tracks them by batch. A posted write is queued and
 * counted in `_pending` under `_mutex`; a worker takes it, sends it without holding the lock, then
 * counts it down and wakes the waiters. Failures do not throw: they stay in `_error` or `_refused`
 * for the caller to read after waiting.
 */
#include "common/direct_write_queue.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <limits>
#include <utility>

namespace pellisar {
namespace {

DeviceWrite& replaced_device_write() {
    static DeviceWrite write;
    return write;
}

}  // namespace

void replace_device_writes(DeviceWrite write) { replaced_device_write() = std::move(write); }

DeviceWrite device_write() {
    if (const DeviceWrite& replaced = replaced_device_write()) return replaced;
    return [](int fd, const void* data, size_t n, off_t offset) { return ::pwrite(fd, data, n, offset); };
}

DirectWriteQueue::DirectWriteQueue(int fd, int threads) : _fd(fd), _device(device_write()) {
    // At least one thread, or posted writes would never end and the waits would block forever.
    const int count = std::max(1, threads);
    _threads.reserve(static_cast<size_t>(count));
    for (int t = 0; t < count; ++t) _threads.emplace_back([this] { run(); });
}

DirectWriteQueue::~DirectWriteQueue() {
    wait_all();
    {
        // Set under the lock, or a worker that had just found nothing to do could miss the wake-up
        // and leave `join` waiting.
        std::lock_guard lock(_mutex);
        _stopping = true;
    }
    _wake.notify_all();
    for (std::thread& thread : _threads) thread.join();
}

void DirectWriteQueue::post(const Write& write, int64_t batch) {
    {
        std::lock_guard lock(_mutex);
        _queue.push_back({write, batch});
        ++_pending[batch];
    }
    _wake.notify_one();
}

void DirectWriteQueue::wait_until(const std::function<bool()>& done) {
    std::unique_lock lock(_mutex);
    _ended.wait(lock, done);
}

void DirectWriteQueue::wait_through(int64_t batch) {
    // The map is ordered, so its first key is the lowest unfinished batch: with 3 and 5 pending, a
    // wait through 4 ends once 3 is erased.
    wait_until([this, batch] { return _pending.empty() || _pending.begin()->first > batch; });
}

void DirectWriteQueue::wait_all() { wait_through(std::numeric_limits<int64_t>::max()); }

int DirectWriteQueue::error() const {
    std::lock_guard lock(_mutex);
    return _error;
}

bool DirectWriteQueue::has_refused() const {
    std::lock_guard lock(_mutex);
    return !_refused.empty();
}

std::vector<DirectWriteQueue::Write> DirectWriteQueue::take_refused() {
    std::lock_guard lock(_mutex);
    return std::exchange(_refused, {});
}

void DirectWriteQueue::run() {
    for (;;) {
        Queued queued;
        {
            std::unique_lock lock(_mutex);
            _wake.wait(lock, [this] { return _stopping || !_queue.empty(); });
            // An empty queue here means stopping, so writes still queued are taken first.
            if (_queue.empty()) return;
            queued = _queue.front();
            _queue.pop_front();
            // The emptied write still goes through the countdown below, so waiters do not hang.
            if (_error != 0) queued.write.n = 0;  // after a failure nothing more is written
        }
        send(queued.write);
        {
            std::lock_guard lock(_mutex);
            const auto pending = _pending.find(queued.batch);
            if (--pending->second == 0) _pending.erase(pending);
        }
        _ended.notify_all();
    }
}

// Writes every byte (looping on short writes). A short write can leave the rest
// unaligned, which the device then refuses: that rest is redone through the cache.
void DirectWriteQueue::send(const Write& write) {
    size_t done = 0;
    while (done < write.n) {
        const size_t left = write.n - done;
        const int64_t at = write.offset + static_cast<int64_t>(done);
        const ssize_t w = _device(_fd, write.data + done, left, static_cast<off_t>(at));
        if (w < 0 && errno == EINTR) continue;
        if (w > 0) {
            done += static_cast<size_t>(std::min<size_t>(static_cast<size_t>(w), left));
            continue;
        }
        const int error = w < 0 ? errno : EIO;  // no byte written and no error: the device is gone
        std::lock_guard lock(_mutex);
        // A refusal leaves `_error` as it is, so later writes go on. If 8192 bytes at offset 4096
        // stop after 4608, the rest kept is 3584 bytes at 8704, still pointing into the caller's
        // buffer.
        if (error == EINVAL)
            _refused.push_back({write.data + done, left, at});
        else if (_error == 0)
            _error = error;
        return;
    }
}

}  // namespace pellisar
