#pragma once
// One helper thread that runs the tasks handed to it, in order, one at a time. Long
// streaming loops use it to overlap a stage (reading ahead, storing, writing) with
// their own work; the thread and its thread-local buffers live as long as the loop,
// not one task. Destroying the worker runs what is still queued, then joins, so
// tasks may refer to anything declared before the worker.

#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <type_traits>

namespace pellisar {

class SerialWorker {
public:
    SerialWorker() : _thread([this] { run(); }) {}
    ~SerialWorker() {
        {
            std::lock_guard lock(_mutex);
            _stopping = true;
        }
        _wake.notify_one();
        _thread.join();
    }
    SerialWorker(const SerialWorker&) = delete;
    SerialWorker& operator=(const SerialWorker&) = delete;

    // Queues `task`; its result or exception arrives through the future.
    template <class F>
    std::future<std::invoke_result_t<F>> submit(F task) {
        auto packaged = std::make_shared<std::packaged_task<std::invoke_result_t<F>()>>(std::move(task));
        auto result = packaged->get_future();
        {
            std::lock_guard lock(_mutex);
            _queue.emplace_back([packaged] { (*packaged)(); });
        }
        _wake.notify_one();
        return result;
    }

private:
    void run() {
        for (;;) {
            std::function<void()> task;
            {
                std::unique_lock lock(_mutex);
                _wake.wait(lock, [this] { return _stopping || !_queue.empty(); });
                if (_queue.empty()) return;
                task = std::move(_queue.front());
                _queue.pop_front();
            }
            task();
        }
    }

    std::mutex _mutex;
    std::condition_variable _wake;
    std::deque<std::function<void()>> _queue;
    bool _stopping = false;
    std::thread _thread;  // last: started once the queue exists
};

}  // namespace pellisar
