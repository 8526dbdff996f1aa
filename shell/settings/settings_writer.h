#pragma once
// The settings file's writer thread. The GUI thread hands over a copy of the settings and
// goes on; the worker turns it into the file's text and writes it through the file writer
// (by default synced, renamed over the file, the folder synced), so no sync of the
// settings waits on the GUI thread. Copies are numbered in the order they are handed
// over; a copy handed over while an earlier one is being written waits, and a later one
// replaces it: only the newest waiting copy is written, and a copy never lands after a
// newer one. The thread starts with the first copy and ends with the writer, once the copy
// still waiting is written; a writer let go (a write that does not end) leaves its thread
// to end by itself. Qt-free; hand_over, wait_for and let_go from one thread.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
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
    // Called on the writer thread after each write, until the writer is let go.
    using OutcomeFn = std::function<void(const Outcome& outcome)>;

    SettingsWriter(std::filesystem::path path, int indent, FileWriter write_file, OutcomeFn on_written);
    // Writes the copy still waiting, then ends the thread; once let go, returns at once.
    ~SettingsWriter();
    SettingsWriter(const SettingsWriter&) = delete;
    SettingsWriter& operator=(const SettingsWriter&) = delete;

    // Hands over `copy` to be written; its number (1 for the first copy).
    std::uint64_t hand_over(nlohmann::ordered_json copy);
    // Blocks until copy `copy` or a newer one is written; the outcome of that write.
    Outcome wait_for(std::uint64_t copy);
    // The same, for at most `bound`: none when the bound passed first.
    std::optional<Outcome> wait_for(std::uint64_t copy, std::chrono::milliseconds bound);

    // Lets the thread go, for a write that does not end (a disk that does not answer):
    // from now on no outcome is reported, and the thread, when its write returns, writes
    // the copy still waiting and ends by itself, keeping alive what it uses. A copy
    // handed over later is written the same way. Waits for an outcome being reported.
    void let_go();

private:
    struct Shared;  // everything the thread uses, owned by the writer and the thread
    static void _run(const std::shared_ptr<Shared>& shared);

    std::shared_ptr<Shared> _shared;
    std::thread _thread;  // not joinable once let go
};

// The default file writer: the folder made when missing, then the atomic writer with a
// sync (common/atomic_file.h).
void write_settings_file(const std::filesystem::path& path, const std::string& text);

}  // namespace pellisar
