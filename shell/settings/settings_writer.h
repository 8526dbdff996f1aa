#pragma once
// The settings file's writer thread. The GUI thread hands over a copy of the settings and
// goes on; the worker turns it into the file's text and writes it through the file writer
// (by default synced, renamed over the file, the folder synced), so no sync of the
// settings waits on the GUI thread. Copies are numbered in the order they are handed
// over; a copy handed over while an earlier one is being written waits, and a later one
// replaces it: only the newest waiting copy is written, and a copy never lands after a
// newer one. The thread starts with the first copy and ends with the writer, once the copy
// still waiting is written. Qt-free; hand_over and wait_for from one thread.

#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

namespace pellisar {

class SettingsWriter {
public:
    // Writes `text` to `path` for good; raises what fails.
    using FileWriter = std::function<void(const std::filesystem::path& path, const std::string& text)>;

    // What became of the copies up to `copy`: the write of that copy, or of a newer one
    // that replaced it, and its failure's message (none when it succeeded).
    struct Outcome {
        std::uint64_t copy = 0;
        std::optional<std::string> error;
    };
    // Called on the writer thread after each write.
    using OutcomeFn = std::function<void(const Outcome& outcome)>;

    SettingsWriter(std::filesystem::path path, int indent, FileWriter write_file, OutcomeFn on_written);
    // Writes the copy still waiting, then ends the thread.
    ~SettingsWriter();
    SettingsWriter(const SettingsWriter&) = delete;
    SettingsWriter& operator=(const SettingsWriter&) = delete;

    // Hands over `copy` to be written; its number (1 for the first copy).
    std::uint64_t hand_over(nlohmann::ordered_json copy);
    // Blocks until copy `copy` or a newer one is written; the outcome of that write.
    Outcome wait_for(std::uint64_t copy);

private:
    void _run();

    std::filesystem::path _path;
    int _indent;
    FileWriter _write_file;
    OutcomeFn _on_written;

    std::mutex _mutex;
    std::condition_variable _changed;
    std::optional<nlohmann::ordered_json> _waiting;  // the newest copy not yet taken
    std::uint64_t _handed = 0;                       // number of the newest copy handed over
    Outcome _written;                                // the last write's outcome
    bool _stopping = false;
    std::thread _thread;  // last: started after everything it reads
};

// The default file writer: the folder made when missing, then the atomic writer with a
// sync (common/atomic_file.h).
void write_settings_file(const std::filesystem::path& path, const std::string& text);

}  // namespace pellisar
