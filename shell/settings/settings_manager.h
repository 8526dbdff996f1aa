#pragma once
// The settings store: every user preference in one JSON file, held in memory for the
// run and written back atomically SETTINGS_FLUSH_MS after the first change of a burst
// (one write per burst), and once more when the application quits. The GUI thread hands
// a copy of the settings to the store's writer thread (settings_writer.h), which writes,
// syncs and renames the file, so a slow disk never stalls the window; the write at the
// start waits for its copy to be written; the quit's writes (save(), the quit
// notification's flush, the store's end) wait at most SETTINGS_QUIT_WAIT_MS, then say the
// settings may not be saved and let the writer go. Used from the GUI thread only.
//
// File format: one object, indented by 2, registry order then keys set during the run
// without being registered, ASCII only (\u escapes), no line end at the end.

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include <QObject>
#include <QTimer>
#include <nlohmann/json.hpp>

#include "common/log_fn.h"
#include "settings/settings_constants.h"
#include "settings/settings_writer.h"

namespace pellisar {

class SettingsManager : public QObject {
    Q_OBJECT

public:
    static constexpr int FLUSH_MS = SETTINGS_FLUSH_MS;
    static constexpr std::chrono::milliseconds QUIT_WAIT{SETTINGS_QUIT_WAIT_MS};

    // Keeps the path and the log callable; the map is empty until load() runs.
    SettingsManager(std::filesystem::path settings_path, LogFn log_fn, QObject* parent = nullptr);
    // Writes a change still waiting for its flush and waits for every write handed over,
    // at most the quit's wait (quietly: the log may be gone).
    ~SettingsManager() override;

    // Fills the map from the file over the registry's defaults; unregistered keys are
    // dropped, registered ones of the wrong kind read as their default and whole
    // numbers are kept within range (each a WARN line). A missing file is created with
    // the defaults; an unreadable one (parse_outside_json's refusals included) is kept as
    // "<name>.json.bad", or when that name is taken by an earlier copy as
    // "<name>.json.bad.1", ".2", ... (WARN), and replaced by the defaults. A symbolic link
    // is followed: its file is kept aside and replaced, the link stays. Never raises: a
    // failed write leaves the values in memory and is reported once (WARN) and through
    // save_error().
    void load();

    // The quit's write: the whole map now, creating the folder when missing, through the
    // atomic writer (synced, a link followed), waited for at most the quit's wait. Raises
    // the failure (std::runtime_error with the writer's message) to the caller. When the
    // disk does not answer within the wait: the WARN line "Settings may not be saved: the
    // disk did not answer within {n} s.", and neither this write nor any later one is
    // waited for (the writer is let go: it ends by itself if its write ever returns).
    void save();

    // The stored value when the key is present (even null); `fallback` only when absent.
    nlohmann::ordered_json get(const std::string& key,
                               const nlohmann::ordered_json& fallback = nullptr) const;

    // Stores the value and arranges a write within FLUSH_MS. Refused with a WARN line,
    // the old value kept: a value of the wrong kind for a registered key, and any
    // value holding a text that is not UTF-8. Whole numbers are clamped to their range.
    // Without an application object the file is written at once.
    void set(const std::string& key, const nlohmann::ordered_json& value);

    const std::filesystem::path& settings_path() const { return _settings_path; }
    bool flush_pending() const { return _flush_pending; }
    // A flush is pending, or a copy handed over has not been written and reported yet.
    bool write_pending() const { return _flush_pending || _reported_copy < _handed_copy; }

    // Replaces what writes the file (a seam for slow or failing disks); before the
    // first write only.
    void set_file_writer(SettingsWriter::FileWriter write_file) { _write_file = std::move(write_file); }
    // Replaces the quit's wait (a seam for a disk that does not answer).
    void set_quit_wait(std::chrono::milliseconds wait) { _quit_wait = wait; }
    // The reason the last write made by the store itself failed; none after a success.
    const std::optional<std::string>& save_error() const { return _save_error; }

private:
    void _flush();
    void _flush_at_quit();
    void _save_softly();
    std::uint64_t _hand_over();
    SettingsWriter::Outcome _write_and_wait();
    std::optional<SettingsWriter::Outcome> _write_for_quit();
    void _let_writer_go();
    void _on_written(const SettingsWriter::Outcome& outcome);
    void _fall_back_to_defaults(const std::string& reason);
    nlohmann::ordered_json _merge_loaded(nlohmann::ordered_json loaded) const;
    static nlohmann::ordered_json _default_settings();

    // Old key to new key, applied at load; none so far.
    static constexpr std::array<std::pair<const char*, const char*>, 0> _MIGRATIONS{};

    std::filesystem::path _settings_path;
    LogFn _log_fn;
    nlohmann::ordered_json _settings = nlohmann::ordered_json::object();
    QTimer* _flush_timer = nullptr;
    bool _flush_pending = false;
    bool _quit_hook_connected = false;
    std::optional<std::string> _save_error;
    SettingsWriter::FileWriter _write_file = write_settings_file;
    std::chrono::milliseconds _quit_wait = QUIT_WAIT;
    std::unique_ptr<SettingsWriter> _writer;  // made with the first write
    bool _writer_let_go = false;              // a quit's write was not answered in time
    std::uint64_t _handed_copy = 0;            // the newest copy handed to the writer
    std::uint64_t _reported_copy = 0;          // the newest copy whose outcome was taken in
};

}  // namespace pellisar
