#pragma once
// A fixed set of worker threads taking tasks from one queue, the next free worker the
// next task, so that workers slowed by other work on the machine take fewer. Each task
// is told the index of the worker running it, for buffers of that worker's own. A long
// pass keeps one pool for its whole length: the threads, and the buffers they fill,
// are made once per pass, not once per step. Tasks report their own failures (a task
// that throws has its exception dropped). Destroying the pool runs what is still
// queued, then joins, so tasks may refer to anything declared before the pool.

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace pellisar {

class WorkerPool {
public:
    using Task = std::function<void(int worker)>;

    explicit WorkerPool(int workers) {
        const int count = std::max(1, workers);
        _threads.reserve(static_cast<size_t>(count));
        for (int w = 0; w < count; ++w) _threads.emplace_back([this, w] { run(w); });
    }
    ~WorkerPool() {
        {
            std::lock_guard lock(_mutex);
            _stopping = true;
        }
        _wake.notify_all();
        for (std::thread& thread : _threads) thread.join();
    }
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    int size() const { return static_cast<int>(_threads.size()); }

    void post(Task task) {
        {
            std::lock_guard lock(_mutex);
            _queue.push_back(std::move(task));
        }
        _wake.notify_one();
    }

    // Workers worth starting beside one thread that mostly waits (a writer): one per
    // core but that one, at least one.
    static int workers_for_this_machine() {
        return std::max(1, static_cast<int>(std::thread::hardware_concurrency()) - 1);
    }

private:
    void run(int worker) {
        for (;;) {
            Task task;
            {
                std::unique_lock lock(_mutex);
                _wake.wait(lock, [this] { return _stopping || !_queue.empty(); });
                if (_queue.empty()) return;
                task = std::move(_queue.front());
                _queue.pop_front();
            }
            try {
                task(worker);
            } catch (...) {
            }
        }
    }

    std::mutex _mutex;
    std::condition_variable _wake;
    std::deque<Task> _queue;
    bool _stopping = false;
    std::vector<std::thread> _threads;  // last: started once the queue exists
};

}  // namespace pellisar
