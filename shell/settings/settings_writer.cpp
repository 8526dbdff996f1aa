/*
 * Writes settings copies to disk on a background thread, so the caller only passes a copy and gets
 * back its number. One mutex and one condition variable guard a single slot: hand_over fills it,
 * _run empties it, writes outside the lock, reports the outcome and wakes the waiters. The thread
 * starts with the first copy. Ending takes two forms: the destructor joins it after the last
 * write, while let_go detaches it and silences its reports.
 */
#include "settings/settings_writer.h"

#include <condition_variable>
#include <exception>
#include <mutex>
#include <utility>

#include "common/atomic_file.h"
#include "helpers_app/json_file.h"

namespace fs = std::filesystem;

namespace pellisar {

// Owned jointly by the writer and its thread, so a detached thread still has valid state after the
// writer is destroyed.
struct SettingsWriter::Shared {
    Shared(fs::path path_, int indent_, FileWriter write_file_, OutcomeFn on_written_)
        : path(std::move(path_)),
          indent(indent_),
          write_file(std::move(write_file_)),
          on_written(std::move(on_written_)) {}

    const fs::path path;
    const int indent;
    const FileWriter write_file;
    const OutcomeFn on_written;

    std::mutex mutex;
    std::condition_variable changed;
    std::optional<nlohmann::ordered_json> waiting;  // the newest copy not yet taken
    std::uint64_t handed = 0;                       // number of the newest copy handed over
    Outcome written;                                // the last write's outcome
    bool running = false;                           // a thread takes the copies
    bool stopping = false;                          // the thread ends once nothing waits
    bool let_go = false;                            // outcomes are no longer reported
};

SettingsWriter::SettingsWriter(fs::path path, int indent, FileWriter write_file, OutcomeFn on_written)
    : _shared(std::make_shared<Shared>(std::move(path), indent, std::move(write_file), std::move(on_written))) {}

SettingsWriter::~SettingsWriter() {
    {
        const std::scoped_lock lock(_shared->mutex);
        _shared->stopping = true;
    }
    _shared->changed.notify_all();
    if (_thread.joinable()) _thread.join();
}

std::uint64_t SettingsWriter::hand_over(nlohmann::ordered_json copy) {
    std::uint64_t number = 0;
    {
        const std::scoped_lock lock(_shared->mutex);
        // Replaces a copy not yet taken: if 4 and 5 arrive while 3 is being written, only 5 is
        // written next, and its outcome also answers a wait for 4.
        _shared->waiting = std::move(copy);
        number = ++_shared->handed;
        if (!_shared->running) {
            // The first copy; or, once let go, the first since that thread ended.
            _shared->running = true;
            std::thread thread(&SettingsWriter::_run, _shared);
            if (_shared->let_go) {
                thread.detach();
            } else {
                _thread = std::move(thread);
            }
        }
    }
    _shared->changed.notify_all();
    return number;
}

SettingsWriter::Outcome SettingsWriter::wait_for(std::uint64_t copy) {
    std::unique_lock lock(_shared->mutex);
    _shared->changed.wait(lock, [&] { return _shared->written.copy >= copy; });
    return _shared->written;
}

std::optional<SettingsWriter::Outcome> SettingsWriter::wait_for(std::uint64_t copy, std::chrono::milliseconds bound) {
    std::unique_lock lock(_shared->mutex);
    // A write finished just as the time runs out still counts, as the condition is tested once
    // more.
    if (!_shared->changed.wait_for(lock, bound, [&] { return _shared->written.copy >= copy; })) return std::nullopt;
    return _shared->written;
}

void SettingsWriter::let_go() {
    {
        const std::scoped_lock lock(_shared->mutex);
        _shared->let_go = true;
        _shared->stopping = true;
    }
    _shared->changed.notify_all();
    if (_thread.joinable()) _thread.detach();
}

void SettingsWriter::_run(const std::shared_ptr<Shared>& shared) {
    std::unique_lock lock(shared->mutex);
    for (;;) {
        shared->changed.wait(lock, [&] { return shared->waiting.has_value() || shared->stopping; });
        if (!shared->waiting) {  // stopping, and everything handed over is written
            shared->running = false;
            return;
        }
        nlohmann::ordered_json copy = std::move(*shared->waiting);
        shared->waiting.reset();
        // Still the number of the copy just taken, since both change under this lock.
        Outcome outcome{shared->handed, std::nullopt};
        // Unlocked for the disk work, so hand_over does not block on a slow write.
        lock.unlock();
        try {
            shared->write_file(shared->path, json_text(copy, shared->indent));
        } catch (const std::exception& exc) {
            outcome.error = exc.what();
        }
        // The callback runs with the mutex held, so it must not call back into the writer, which
        // would deadlock.
        lock.lock();
        // Under the lock: once let_go returns, nothing is reported to what may be gone.
        if (!shared->let_go && shared->on_written) shared->on_written(outcome);
        shared->written = std::move(outcome);
        shared->changed.notify_all();
    }
}

void write_settings_file(const fs::path& path, const std::string& text) {
    // A bare file name has no parent folder to create; a failure here is thrown and becomes the
    // outcome's error in _run.
    if (path.has_parent_path()) fs::create_directories(path.parent_path());
    write_file_atomically(path, text);
}

}  // namespace pellisar
