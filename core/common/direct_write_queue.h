#pragma once
// Writes of whole aligned blocks to given offsets of one descriptor, run on a few
// threads of the queue's own, so that while one write waits for the device the next
// is already on its way: the device is never left idle between two of them. Writes
// are posted in batches (one batch per buffer the caller hands over) and waited for
// batch by batch. The first failure stops the writes still queued (they end without
// writing); a write the file system refuses to do directly (EINVAL) is kept, from the
// byte where it stopped, for the caller to redo through the page cache.

#include <sys/types.h>

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace pellisar {

// The call that sends one direct write to the device, pwrite's contract (bytes done,
// or -1 with errno). Replaced by tests to make the device fail or lag.
using DeviceWrite = std::function<ssize_t(int fd, const void* data, size_t n, off_t offset)>;

// For tests: every DirectWriteQueue made from here on sends its writes through `write`
// (an empty function: pwrite again). Not to be changed while a queue lives.
void replace_device_writes(DeviceWrite write);
// The call every direct write is sent through: the one put in place for tests, or pwrite.
DeviceWrite device_write();

class DirectWriteQueue {
public:
    struct Write {
        const uint8_t* data = nullptr;
        size_t n = 0;
        int64_t offset = 0;
    };

    DirectWriteQueue(int fd, int threads);
    // Waits for every write posted (their memory must still be there), then joins.
    ~DirectWriteQueue();
    DirectWriteQueue(const DirectWriteQueue&) = delete;
    DirectWriteQueue& operator=(const DirectWriteQueue&) = delete;

    // Queues `write` in `batch`; batches are numbered upwards. Its bytes must stay as
    // they are until the batch has been waited for.
    void post(const Write& write, int64_t batch);
    // Waits until every write of the batches up to `batch` has ended.
    void wait_through(int64_t batch);
    void wait_all();

    // The errno of the first write that failed (0: none failed).
    int error() const;
    // Whether some write was refused as a direct write, and those writes' rest
    // (taken once, after wait_all).
    bool has_refused() const;
    std::vector<Write> take_refused();

private:
    struct Queued {
        Write write;
        int64_t batch;
    };
    void run();
    void send(const Write& write);
    void wait_until(const std::function<bool()>& done);

    int _fd;
    DeviceWrite _device;
    mutable std::mutex _mutex;
    std::condition_variable _wake;   // a write queued, or stopping
    std::condition_variable _ended;  // a write ended
    std::deque<Queued> _queue;
    std::map<int64_t, int64_t> _pending;  // batch -> writes not ended
    int _error = 0;
    std::vector<Write> _refused;
    bool _stopping = false;
    std::vector<std::thread> _threads;  // last: started once the rest exists
};

}  // namespace pellisar
