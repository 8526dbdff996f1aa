#include "settings/settings_manager.h"

#include <exception>
#include <sstream>
#include <stdexcept>
#include <system_error>

#include <QCoreApplication>
#include <QMetaObject>

#include "common/writer_temporary.h"
#include "helpers_app/json_file.h"
#include "settings/settings_constants.h"
#include "settings/settings_registry.h"

namespace fs = std::filesystem;

namespace pellisar {
namespace {

using Json = nlohmann::ordered_json;

Json parse_settings_file(const fs::path& path) {
    Json parsed = read_json_file(path, SETTINGS_FILE_MAX_BYTES);
    if (!parsed.is_object()) throw std::runtime_error("Settings JSON root must be an object");
    return parsed;
}

// Built by appending: GCC 12 at -O3 reports a false overlap for a literal put in front
// of a temporary string.
std::string quoted_path_text(const fs::path& path) {
    std::string text = "'";
    text += path.string();
    text += '\'';
    return text;
}

// "<file>.bad" for the first copy kept of an unreadable file, "<file>.bad.1",
// "<file>.bad.2", ... for the later ones.
fs::path kept_copy_name(const fs::path& file, int number) {
    fs::path kept = file;
    kept += SETTINGS_BAD_SUFFIX;
    if (number > 0) kept += "." + std::to_string(number);
    return kept;
}

// Moves the unreadable `file` aside under the first free kept-copy name, so a copy kept
// at an earlier start is never replaced; returns that name. Raises std::system_error.
fs::path keep_unreadable_file(const fs::path& file) {
    for (int number = 0;; ++number) {
        const fs::path kept = kept_copy_name(file, number);
        try {
            move_without_replacing(file, kept);
            return kept;
        } catch (const std::system_error& exc) {
            if (exc.code() != std::errc::file_exists) throw;
        }
    }
}

}  // namespace

SettingsManager::SettingsManager(fs::path settings_path, LogFn log_fn, QObject* parent)
    : QObject(parent),
      _settings_path(std::move(settings_path)),
      _log_fn(std::move(log_fn)),
      _flush_timer(new QTimer(this)) {
    _flush_timer->setSingleShot(true);
    _flush_timer->setInterval(FLUSH_MS);
    connect(_flush_timer, &QTimer::timeout, this, &SettingsManager::_flush);
}

SettingsManager::~SettingsManager() {
    if (_flush_pending) _hand_over();
    if (!_writer) return;
    // A writer that does not answer in time is let go, and reports to nothing of this
    // object's; otherwise it ends before anything it reports to goes.
    if (!_writer_let_go && !_writer->wait_for(_handed_copy, _quit_wait)) _writer->let_go();
    _writer.reset();
}

Json SettingsManager::_default_settings() {
    Json defaults = Json::object();
    for (const SettingSpec& spec : setting_registry()) defaults[spec.key] = spec.default_value;
    return defaults;
}

void SettingsManager::load() {
    std::error_code ec;
    if (!fs::exists(_settings_path, ec) && !ec) {
        _settings = _default_settings();
        _save_softly();
        return;
    }
    Json loaded;
    try {
        loaded = parse_settings_file(_settings_path);
    } catch (const std::exception& exc) {
        _fall_back_to_defaults(exc.what());
        return;
    }
    for (const auto& [old_key, new_key] : _MIGRATIONS) {
        if (loaded.contains(old_key) && !loaded.contains(new_key)) {
            loaded[new_key] = std::move(loaded[old_key]);
            loaded.erase(old_key);
            log_if(_log_fn, std::string("Settings: migrated '") + old_key + "' to '" + new_key + "'",
                   LOG_LEVEL_INFO);
        }
    }
    _settings = _merge_loaded(std::move(loaded));
}

Json SettingsManager::_merge_loaded(Json loaded) const {
    Json merged = _default_settings();
    for (const SettingSpec& spec : setting_registry()) {
        const auto found = loaded.find(spec.key);
        if (found == loaded.end()) continue;
        CoercedSetting coerced = coerce_setting(spec, *found);
        using Outcome = CoercedSetting::Outcome;
        if (coerced.outcome == Outcome::WrongKind) {
            log_if(_log_fn, "Settings: '" + spec.key + "' held a value of the wrong type; using its default.",
                   LOG_LEVEL_WARN);
        } else if (coerced.outcome == Outcome::Clamped) {
            log_if(_log_fn, "Settings: '" + spec.key + "' was out of range; using " + coerced.value.dump() + ".",
                   LOG_LEVEL_WARN);
        } else if (coerced.outcome == Outcome::Filtered) {
            log_if(_log_fn, "Settings: '" + spec.key + "' held entries that are not texts; they were dropped.",
                   LOG_LEVEL_WARN);
        }
        merged[spec.key] = std::move(coerced.value);
    }
    return merged;
}

void SettingsManager::_fall_back_to_defaults(const std::string& reason) {
    log_if(_log_fn, "Settings file read error; falling back to defaults: " + reason, LOG_LEVEL_WARN);
    _settings = _default_settings();
    // The user's file is kept aside before the defaults replace it; when it cannot be
    // moved, it is not overwritten now either. A link is followed: its file is the one
    // kept, and the defaults are then written through the link, which stays a link.
    fs::path file = _settings_path;
    fs::path kept;
    try {
        file = followed_link(_settings_path);
        kept = keep_unreadable_file(file);
    } catch (const std::system_error& exc) {
        log_if(_log_fn,
               "Settings: the unreadable file could not be kept as " + quoted_path_text(kept_copy_name(file, 0)) +
                   " (" + exc.code().message() + "); it is left as it is until the next change of a setting.",
               LOG_LEVEL_WARN);
        return;
    }
    log_if(_log_fn, "Settings: the unreadable file was kept as " + quoted_path_text(kept) + ".", LOG_LEVEL_WARN);
    _save_softly();
}

void SettingsManager::save() {
    const std::optional<SettingsWriter::Outcome> outcome = _write_for_quit();
    if (outcome && outcome->error) throw std::runtime_error(*outcome->error);
}

void SettingsManager::_save_softly() { _on_written(_write_and_wait()); }

std::uint64_t SettingsManager::_hand_over() {
    if (!_writer) {
        // The outcome of a flush's write comes back to this object's thread; without an
        // application every write is waited for, and reported by its waiter. The writer
        // ends before this object does, and a queued outcome goes with the object.
        _writer = std::make_unique<SettingsWriter>(
            _settings_path, SETTINGS_JSON_INDENT, _write_file, [this](const SettingsWriter::Outcome& outcome) {
                if (!QCoreApplication::instance()) return;
                QMetaObject::invokeMethod(this, [this, outcome] { _on_written(outcome); }, Qt::QueuedConnection);
            });
    }
    _handed_copy = _writer->hand_over(_settings);
    return _handed_copy;
}

SettingsWriter::Outcome SettingsManager::_write_and_wait() {
    const std::uint64_t copy = _hand_over();  // makes the writer first
    return _writer->wait_for(copy);
}

std::optional<SettingsWriter::Outcome> SettingsManager::_write_for_quit() {
    const std::uint64_t copy = _hand_over();  // makes the writer first
    if (_writer_let_go) return std::nullopt;  // its disk has not answered an earlier wait
    std::optional<SettingsWriter::Outcome> outcome = _writer->wait_for(copy, _quit_wait);
    if (!outcome) _let_writer_go();
    return outcome;
}

void SettingsManager::_let_writer_go() {
    _writer_let_go = true;
    _writer->let_go();
    std::ostringstream seconds;
    seconds << static_cast<double>(_quit_wait.count()) / 1000.0;
    log_if(_log_fn, "Settings may not be saved: the disk did not answer within " + seconds.str() + " s.",
           LOG_LEVEL_WARN);
}

void SettingsManager::_on_written(const SettingsWriter::Outcome& outcome) {
    // A later copy's outcome has been taken in already: this one says nothing newer.
    if (outcome.copy <= _reported_copy) return;
    _reported_copy = outcome.copy;
    if (!outcome.error) {
        _save_error.reset();
        return;
    }
    // One line per run of failures: a read-only folder must not flood the log.
    if (!_save_error) {
        log_if(_log_fn,
               "Settings could not be saved to " + quoted_path_text(_settings_path) +
                   "; changes are kept in memory for this run: " + *outcome.error,
               LOG_LEVEL_WARN);
    }
    _save_error = outcome.error;
}

Json SettingsManager::get(const std::string& key, const Json& fallback) const {
    const auto found = _settings.find(key);
    return found == _settings.end() ? fallback : *found;
}

void SettingsManager::set(const std::string& key, const Json& value) {
    try {
        // A text that is not UTF-8 has no JSON form; held in the map it would make
        // every later write of the file fail.
        (void)json_text(value, -1);
    } catch (const std::exception& exc) {
        log_if(_log_fn, "Settings: refused a value for '" + key + "' that cannot be written: " + exc.what(),
               LOG_LEVEL_WARN);
        return;
    }
    if (const SettingSpec* spec = find_setting(key)) {
        CoercedSetting coerced = coerce_setting(*spec, value);
        if (coerced.outcome == CoercedSetting::Outcome::WrongKind) {
            log_if(_log_fn, "Settings: refused a value of the wrong type for '" + key + "'.", LOG_LEVEL_WARN);
            return;
        }
        _settings[key] = std::move(coerced.value);
    } else {
        _settings[key] = value;
    }
    if (_flush_pending) return;
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) {
        _save_softly();
        return;
    }
    if (!_quit_hook_connected) {
        connect(app, &QCoreApplication::aboutToQuit, this, &SettingsManager::_flush_at_quit);
        _quit_hook_connected = true;
    }
    _flush_pending = true;
    _flush_timer->start();
}

void SettingsManager::_flush() {
    _flush_pending = false;
    _flush_timer->stop();
    _hand_over();
}

void SettingsManager::_flush_at_quit() {
    _flush_pending = false;
    _flush_timer->stop();
    if (const std::optional<SettingsWriter::Outcome> outcome = _write_for_quit()) _on_written(*outcome);
}

}  // namespace pellisar
