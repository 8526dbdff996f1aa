#pragma once
// A FIFO under a user's file name that lets go whoever waits on it past a deadline: a
// call that wrongly opens it blocks until then, and the test goes on to fail (through
// blocked_someone()) instead of hanging. A reader waiting for a writer gets an empty
// file; a writer waiting for a reader gets one that takes what it writes and stays
// open until the FIFO object goes, so a later write finds no broken pipe.

#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>

#include <QString>

namespace fifo_test {

class WatchedFifo {
public:
    WatchedFifo(std::filesystem::path path, std::chrono::seconds deadline) : _path(std::move(path)) {
        if (::mkfifo(_path.c_str(), 0644) != 0) throw std::runtime_error("mkfifo " + _path.string());
        _watchdog = std::thread([this, deadline] {
            std::unique_lock<std::mutex> lock(_mutex);
            while (!_done) {
                if (_changed.wait_for(lock, deadline, [this] { return _done; })) return;
                let_go_waiters();
            }
        });
    }
    ~WatchedFifo() {
        {
            const std::lock_guard<std::mutex> lock(_mutex);
            _done = true;
        }
        _changed.notify_all();
        _watchdog.join();
        if (_held_reader >= 0) ::close(_held_reader);
    }
    WatchedFifo(const WatchedFifo&) = delete;
    WatchedFifo& operator=(const WatchedFifo&) = delete;

    const std::filesystem::path& path() const { return _path; }
    QString text() const { return QString::fromStdString(_path.string()); }
    // Whether a reader or a writer was found waiting on it at a deadline.
    bool blocked_someone() const { return _blocked; }

private:
    // Runs on the watchdog, under the lock.
    void let_go_waiters() {
        if (_held_reader >= 0) return;  // a writer was let go already; the held reader serves it
        // A non-blocking writer opens only while a reader is there: one waiting in its open.
        const int writer = ::open(_path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (writer >= 0) {
            _blocked = true;
            ::close(writer);
            return;
        }
        // A non-blocking reader always opens; it reads the end of the file at once when no
        // writer is there, and nothing yet (or what was written) when one waits.
        const int reader = ::open(_path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (reader < 0) return;
        char byte = 0;
        if (::read(reader, &byte, 1) == 0) {
            ::close(reader);
            return;
        }
        _blocked = true;
        _held_reader = reader;
    }

    std::filesystem::path _path;
    std::mutex _mutex;
    std::condition_variable _changed;
    bool _done = false;
    std::atomic<bool> _blocked{false};
    int _held_reader = -1;
    std::thread _watchdog;
};

}  // namespace fifo_test
