#include "settings/settings_writer.h"

#include <exception>
#include <utility>

#include "common/atomic_file.h"
#include "helpers_app/json_file.h"

namespace fs = std::filesystem;

namespace pellisar {

SettingsWriter::SettingsWriter(fs::path path, int indent, FileWriter write_file, OutcomeFn on_written)
    : _path(std::move(path)), _indent(indent), _write_file(std::move(write_file)), _on_written(std::move(on_written)) {}

SettingsWriter::~SettingsWriter() {
    {
        const std::scoped_lock lock(_mutex);
        _stopping = true;
    }
    _changed.notify_all();
    if (_thread.joinable()) _thread.join();
}

std::uint64_t SettingsWriter::hand_over(nlohmann::ordered_json copy) {
    std::uint64_t number = 0;
    {
        const std::scoped_lock lock(_mutex);
        _waiting = std::move(copy);
        number = ++_handed;
        if (!_thread.joinable()) _thread = std::thread(&SettingsWriter::_run, this);
    }
    _changed.notify_all();
    return number;
}

SettingsWriter::Outcome SettingsWriter::wait_for(std::uint64_t copy) {
    std::unique_lock lock(_mutex);
    _changed.wait(lock, [&] { return _written.copy >= copy; });
    return _written;
}

void SettingsWriter::_run() {
    std::unique_lock lock(_mutex);
    for (;;) {
        _changed.wait(lock, [&] { return _waiting.has_value() || _stopping; });
        if (!_waiting) return;  // stopping, and everything handed over is written
        nlohmann::ordered_json copy = std::move(*_waiting);
        _waiting.reset();
        Outcome outcome{_handed, std::nullopt};
        lock.unlock();
        try {
            _write_file(_path, json_text(copy, _indent));
        } catch (const std::exception& exc) {
            outcome.error = exc.what();
        }
        if (_on_written) _on_written(outcome);
        lock.lock();
        _written = std::move(outcome);
        _changed.notify_all();
    }
}

void write_settings_file(const fs::path& path, const std::string& text) {
    if (path.has_parent_path()) fs::create_directories(path.parent_path());
    write_file_atomically(path, text);
}

}  // namespace pellisar
