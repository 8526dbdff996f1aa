/*
 * Fills the main menu anew each time it is about to show, so that its entries and check marks
 * reflect the settings, files and devices of that moment. Most choices leave as signals for the
 * owner to act on, while the System flags are stored directly through the services. Providers that
 * throw are caught, and the menu is built with a fallback instead. The update check runs apart
 * from the rebuilding: one worker at a time, with a check number that tells its answer from that
 * of an aborted check.
 */
#include "menus/main_menu.h"

#include <QActionGroup>
#include <QCoreApplication>
#include <QFileInfo>
#include <QUrl>

#include <cstdint>
#include <exception>
#include <utility>

#include "app_constants/app_constants.h"
#include "menus/update_verdict.h"
#include "navigation/house_styles.h"
#include "settings/settings_constants.h"
#include "settings/settings_keys.h"
#include "version/app_version.h"

namespace pellisar {

namespace {

// Menu texts treat '&' as a mnemonic marker; names shown as they are need it doubled.
QString literal_text(const QString& text) {
    // "Drums & Bass.wav" becomes "Drums && Bass.wav", which the menu shows with a single '&'. The
    // copy is needed because replace() changes the string in place.
    QString escaped = text;
    return escaped.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

// An exception_ptr can be inspected only by throwing it again. It must not be null, which holds
// for calls made inside a catch block.
std::string exception_text(std::exception_ptr error) {
    try {
        std::rethrow_exception(std::move(error));
    } catch (const std::exception& exc) {
        return exc.what();
    } catch (...) {
        return "unknown error";
    }
}

bool flag_or(const nlohmann::ordered_json& value, bool fallback) {
    // A value of another type, such as the number 1 or the text "true", counts as missing.
    return value.is_boolean() ? value.get<bool>() : fallback;
}

QString text_or_empty(const nlohmann::ordered_json& value) {
    // The empty result also stands for the default device in the audio menus.
    return value.is_string() ? QString::fromStdString(value.get<std::string>()) : QString();
}

}  // namespace

MainMenu::MainMenu(MenuServices services, QWidget* parent) : QMenu(parent), _services(std::move(services)) {
    setToolTipsVisible(true);
    // The menu has no entries until this signal or a direct call runs rebuild().
    connect(this, &QMenu::aboutToShow, this, &MainMenu::rebuild);
    if (QCoreApplication* app = QCoreApplication::instance()) {
        // Ends a running request when the application quits, even if the menu is destroyed later.
        connect(app, &QCoreApplication::aboutToQuit, this, &MainMenu::abort_update_check);
    }
}

MainMenu::~MainMenu() {
    // Done while the members are alive; the worker is a child of the menu and would otherwise be
    // destroyed only by the QObject base.
    abort_update_check();
}

// A provider set here, or by the setters below, is first asked at the next rebuild, so replacing
// one does not change a menu already built.
void MainMenu::set_ui_state_provider(UiStateProvider provider) { _ui_state_provider = std::move(provider); }
void MainMenu::set_audio_devices_provider(DeviceListProvider provider) { _audio_devices_provider = std::move(provider); }
void MainMenu::set_audio_inputs_provider(DeviceListProvider provider) { _audio_inputs_provider = std::move(provider); }
void MainMenu::set_audio_error_provider(AudioErrorProvider provider) { _audio_error_provider = std::move(provider); }

void MainMenu::rebuild() {
    _clear();
    // Fetched on each rebuild, so a change in the stylesheet shows the next time the menu opens.
    setStyleSheet(menu_stylesheet());
    _build_file_menu();
    _build_canvas_menu();
    _build_audio_menu();
    _build_help_menu();
    _build_system_menu();
}

void MainMenu::_clear() {
    clear();
    // Every entry and action group of a build hangs below one of its top-level submenus.
    for (QMenu* submenu : std::exchange(_submenus, {})) delete submenu;
}

QMenu* MainMenu::_add_submenu(QMenu* into, const QString& title) {
    auto* submenu = new QMenu(title, into);
    submenu->setToolTipsVisible(true);
    into->addMenu(submenu);
    // Nested submenus are not listed, because they are children of a listed one and go with it;
    // deleting both would free them twice.
    if (into == this) _submenus.push_back(submenu);
    return submenu;
}

void MainMenu::_build_file_menu() {
    QMenu* file = _add_submenu(this, QStringLiteral("File"));
    auto add_command = [this, file](const QString& text, const QString& key) {
        QAction* action = file->addAction(text);
        // The second argument is the path, which is empty here and filled in by the recent-file
        // entries.
        connect(action, &QAction::triggered, this, [this, key] { emit file_action(key, QString()); });
    };
    add_command(QStringLiteral("New Project"), QStringLiteral("new_project"));
    add_command(QString::fromUtf8("Open Project…"), QStringLiteral("open_project"));
    _add_recent_menu(file, QString::fromUtf8(RECENT_PROJECTS_LABEL), SETTING_RECENT_PROJECTS,
                     QStringLiteral("open_recent_project"));
    add_command(QStringLiteral("Save Project"), QStringLiteral("save_project"));
    add_command(QString::fromUtf8("Save Project As…"), QStringLiteral("save_project_as"));
    file->addSeparator();
    add_command(QString::fromUtf8("New Audio File…"), QStringLiteral("new_audio"));
    add_command(QString::fromUtf8("Open Audio…"), QStringLiteral("open_audio"));
    add_command(QString::fromUtf8("Export Regions…"), QStringLiteral("export_regions"));
    _add_recent_menu(file, QString::fromUtf8(RECENT_AUDIO_LABEL), SETTING_RECENT_AUDIO, QStringLiteral("open_recent_audio"));
    file->addSeparator();
    add_command(QStringLiteral("Save All"), QStringLiteral("save_all"));
    add_command(QStringLiteral("Close All"), QStringLiteral("close_all"));
}

void MainMenu::_add_recent_menu(QMenu* file_menu, const QString& title, const std::string& setting_key,
                                const QString& action_key) {
    QMenu* recent = _add_submenu(file_menu, title);
    const nlohmann::ordered_json list = _setting(setting_key, nlohmann::ordered_json::array());
    int shown = 0;
    // A stored value that is not a list is treated as an empty one.
    if (list.is_array()) {
        for (const nlohmann::ordered_json& entry : list) {
            // Entries that are not text are skipped without using up one of the RECENT_FILES_MAX
            // places.
            if (!entry.is_string() || shown >= RECENT_FILES_MAX) continue;
            const QString path = QString::fromStdString(entry.get<std::string>());
            const QFileInfo info(path);
            QString text = info.fileName();
            // A file that is gone, or a folder at its path, keeps its entry with the suffix and
            // can still be chosen.
            if (!info.isFile()) text += QString::fromUtf8(RECENT_MISSING_SUFFIX);
            QAction* action = recent->addAction(literal_text(text));
            // The entry shows just the file name, so the full path here tells files of the same
            // name apart.
            action->setToolTip(path);
            connect(action, &QAction::triggered, this, [this, action_key, path] { emit file_action(action_key, path); });
            ++shown;
        }
    }
    recent->setEnabled(shown > 0);
}

void MainMenu::_build_canvas_menu() {
    QMenu* canvas = _add_submenu(this, QStringLiteral("Canvas"));
    const nlohmann::ordered_json state = _ui_state();
    QAction* dark = canvas->addAction(QStringLiteral("Dark Mode"));
    dark->setCheckable(true);
    // value() throws on anything but an object, which _ui_state() rules out; a missing key gives
    // an unchecked entry.
    dark->setChecked(flag_or(state.value("canvas_dark_mode", nlohmann::ordered_json(false)), false));
    connect(dark, &QAction::triggered, this, &MainMenu::dark_mode_toggled);
    QAction* fit = canvas->addAction(QStringLiteral("Fit to Content"));
    connect(fit, &QAction::triggered, this, &MainMenu::fit_to_content_requested);
}

// Prefers the live state over the stored one. A provider that throws is logged and the stored
// state used, whereas one that returns something other than an object yields an empty state
// without a look at the stored one.
nlohmann::ordered_json MainMenu::_ui_state() {
    if (_ui_state_provider) {
        try {
            nlohmann::ordered_json state = _ui_state_provider();
            return state.is_object() ? state : nlohmann::ordered_json::object();
        } catch (...) {
            _log("Menu state provider failed: " + exception_text(std::current_exception()), LOG_LEVEL_WARN);
        }
    }
    nlohmann::ordered_json stored = _setting(SETTING_TOOL_STATE, nlohmann::ordered_json::object());
    return stored.is_object() ? stored : nlohmann::ordered_json::object();
}

std::string MainMenu::_audio_error() {
    if (!_audio_error_provider) return {};
    try {
        return _audio_error_provider();
    } catch (...) {
        // The reason merely adds detail to the menu, so a failure to get it is treated as no
        // reason at all.
        return {};
    }
}

void MainMenu::_build_audio_menu() {
    QMenu* audio = _add_submenu(this, QStringLiteral("Audio"));
    QMenu* outputs = _add_submenu(audio, QStringLiteral("Output Device"));
    QMenu* inputs = _add_submenu(audio, QStringLiteral("Input Device"));
    QMenu* buffers = _add_submenu(audio, QStringLiteral("Buffer Size"));
    // A missing output provider marks audio as a whole as unavailable, so the input provider is
    // not asked either.
    if (!_audio_devices_provider) {
        const QString reason = QString::fromStdString(_audio_error());
        // A reason such as "no sound card" gives the short headline; an empty reason, or one that
        // mentions SDL2, gives the headline about the library.
        const QString headline = !reason.isEmpty() && !reason.contains(QLatin1String("SDL2"))
                                     ? QStringLiteral("Audio unavailable")
                                     : QString::fromUtf8("Audio unavailable — no SDL2 library found");
        QAction* entry = outputs->addAction(headline);
        // Only the entry is disabled, not the Output Device submenu, so that the user can open it
        // and read the headline.
        entry->setEnabled(false);
        if (!reason.isEmpty()) entry->setToolTip(reason);
        inputs->setEnabled(false);
        buffers->setEnabled(false);
        return;
    }
    _build_output_devices(outputs);
    _build_input_devices(inputs);
    _build_buffer_sizes(buffers);
}

void MainMenu::_build_output_devices(QMenu* menu) {
    std::vector<std::string> names;
    try {
        names = _audio_devices_provider();
    } catch (...) {
        _log("Audio device scan failed: " + exception_text(std::current_exception()), LOG_LEVEL_WARN);
        // After a failed scan the submenu still offers the default device.
        names.clear();
    }
    // With nothing stored the null fallback becomes an empty name, which checks the default entry.
    _add_device_entries(menu, names, text_or_empty(_setting(SETTING_AUDIO_DEVICE_NAME, nullptr)),
                        &MainMenu::audio_device_selected);
}

void MainMenu::_build_input_devices(QMenu* menu) {
    std::vector<std::string> names;
    // A missing provider is not logged as a failed scan is; either way the default entry remains.
    if (_audio_inputs_provider) {
        try {
            names = _audio_inputs_provider();
        } catch (...) {
            _log("Audio input scan failed: " + exception_text(std::current_exception()), LOG_LEVEL_WARN);
            names.clear();
        }
    }
    _add_device_entries(menu, names, text_or_empty(_setting(SETTING_AUDIO_INPUT_NAME, nullptr)),
                        &MainMenu::audio_input_selected);
}

// Serves outputs and inputs alike; the signal to emit is passed as a member pointer.
void MainMenu::_add_device_entries(QMenu* menu, const std::vector<std::string>& names, const QString& current,
                                   void (MainMenu::*signal)(const QString&)) {
    // Owned by the submenu, so it is deleted with it at the next rebuild.
    auto* group = new QActionGroup(menu);
    group->setExclusive(true);
    auto add_entry = [this, menu, group, &current, signal](const QString& text, const QString& value) {
        QAction* action = menu->addAction(literal_text(text));
        action->setCheckable(true);
        // If the stored device is not among the names, no entry is checked, not even the default,
        // so the menu does not claim a device that differs from the setting.
        action->setChecked(value == current);
        group->addAction(action);
        // Emits the name as the provider gave it: "A&B" is shown through "A&&B" but sent as "A&B".
        // The value is captured by copy because the click comes long after the build.
        connect(action, &QAction::triggered, this, [this, signal, value] { emit(this->*signal)(value); });
    };
    add_entry(QString::fromUtf8(AUDIO_DEVICE_DEFAULT_LABEL), QString());
    for (const std::string& name : names) {
        const QString text = QString::fromStdString(name);
        add_entry(text, text);
    }
}

void MainMenu::_build_buffer_sizes(QMenu* menu) {
    const nlohmann::ordered_json stored = _setting(SETTING_AUDIO_BUFFER_SIZE, AUDIO_BUFFER_DEFAULT);
    // A fraction or text counts as missing and gives the default. A whole number that is not in
    // AUDIO_BUFFER_SIZES is kept, and leaves every entry unchecked.
    const long long current = stored.is_number_integer() ? stored.get<long long>() : AUDIO_BUFFER_DEFAULT;
    auto* group = new QActionGroup(menu);
    group->setExclusive(true);
    for (const int size : AUDIO_BUFFER_SIZES) {
        QAction* action = menu->addAction(QStringLiteral("%1 samples").arg(size));
        action->setCheckable(true);
        action->setChecked(size == current);
        group->addAction(action);
        connect(action, &QAction::triggered, this, [this, size] { emit buffer_size_selected(size); });
    }
}

void MainMenu::_build_help_menu() {
    QMenu* help = _add_submenu(this, QStringLiteral("Help"));
    QAction* manual = help->addAction(QStringLiteral("Manual"));
    manual->setEnabled(!_services.addresses.manual.isEmpty());
    connect(manual, &QAction::triggered, this, &MainMenu::_open_manual);
    QAction* about = help->addAction(QStringLiteral("About %1").arg(QString::fromUtf8(APP_SHORT_NAME)));
    connect(about, &QAction::triggered, this, &MainMenu::about_requested);
}

void MainMenu::_open_manual() {
    // The entry is already disabled without an address; this covers calls that do not come through
    // it.
    if (_services.addresses.manual.isEmpty()) return;
    if (_services.open_url) _services.open_url(QUrl(_services.addresses.manual));
    _log("Launched the manual in the web browser.", LOG_LEVEL_INFO);
}

void MainMenu::_build_system_menu() {
    QMenu* system = _add_submenu(this, QStringLiteral("System"));
    QAction* folder = system->addAction(QStringLiteral("Open User Folder"));
    connect(folder, &QAction::triggered, this, &MainMenu::open_user_folder_requested);
    system->addSeparator();

    QAction* check = system->addAction(QStringLiteral("Check for Updates"));
    check->setEnabled(!_services.addresses.update_check.isEmpty());
    // A check from the menu is not silent, so its outcome is also sent through update_result.
    connect(check, &QAction::triggered, this, [this] { check_for_updates(false); });

    auto add_flag = [this, system](const QString& text, const std::string& key) {
        QAction* action = system->addAction(text);
        action->setCheckable(true);
        // A flag that was never stored, or is not a boolean, shows as on.
        action->setChecked(flag_or(_setting(key, true), true));
        // triggered comes from the user's choice and not from setChecked(), so building the menu
        // writes nothing to the settings.
        connect(action, &QAction::triggered, this, [this, key](bool checked) { _store_setting(key, checked); });
    };
    add_flag(QStringLiteral("Check on Launch"), SETTING_CHECK_UPDATES_ON_LAUNCH);
    system->addSeparator();
    add_flag(QStringLiteral("Enable Tooltips"), SETTING_TOOLTIPS_ENABLED);
}

nlohmann::ordered_json MainMenu::_setting(const std::string& key, const nlohmann::ordered_json& fallback) const {
    if (!_services.get_setting) return fallback;
    const nlohmann::ordered_json value = _services.get_setting(key, fallback);
    // A stored null is handled like a missing key, so callers do not have to test for it.
    return value.is_null() ? fallback : value;
}

void MainMenu::_store_setting(const std::string& key, const nlohmann::ordered_json& value) {
    // Without a setter the choice is dropped, and the next rebuild shows the stored value again.
    if (_services.set_setting) _services.set_setting(key, value);
}

void MainMenu::_log(const std::string& message, const std::string& level) const {
    log_if(_services.log, message, level);
}

// Starts a check in the background. Silent holds back the update_result signal and the warning
// about a missing address, but the other log lines are written either way.
void MainMenu::check_for_updates(bool silent) {
    if (_services.addresses.update_check.isEmpty()) {
        if (!silent) _log("Update check is not configured (URL_UPDATE_CHECK is empty).", LOG_LEVEL_WARN);
        return;
    }
    // A call during a running check is ignored, its silent flag included.
    if (_worker) return;
    _silent = silent;
    _log("Checking for updates...", LOG_LEVEL_INFO);
    _worker = new UpdateCheckerWorker(QUrl(_services.addresses.update_check),
                                      UpdateRequestLimits{_services.update_timeout, UPDATE_CHECK_MAX_BYTES}, this);
    // Queued, so the answer is handled outside the network callback (a receiver of
    // update_result may even destroy the menu), and tagged, so an answer already on its
    // way when the check was aborted is dropped.
    const std::uint64_t check_id = ++_check_id;
    connect(
        _worker, &UpdateCheckerWorker::finished, this,
        [this, check_id](const nlohmann::ordered_json& document, const QString& error) {
            // If this check has number 5, an abort raises _check_id to 6 and the late answer
            // tagged 5 is dropped. The worker test also turns away a second answer to a check
            // already handled.
            if (check_id == _check_id && _worker) _on_update_finished(document, error);
        },
        Qt::QueuedConnection);
    // Started after the connection is made, so an answer that comes at once is not missed.
    _worker->run();
}

void MainMenu::abort_update_check() {
    // Detached and its number retired before abort() runs, so that whatever the worker emits while
    // stopping no longer counts as an answer.
    UpdateCheckerWorker* worker = std::exchange(_worker, nullptr).data();
    _silent = false;
    ++_check_id;
    if (!worker) return;
    worker->abort();
    // Deletion waits for the event loop, so the worker outlives any call of its own still on the
    // stack.
    worker->deleteLater();
}

void MainMenu::_on_update_finished(const nlohmann::ordered_json& document, const QString& error) {
    // The slot is cleared before anyone hears the answer, so a handler may start the next check.
    const bool silent = std::exchange(_silent, false);
    // Deleted later, for its finished signal may still be on its way out.
    if (UpdateCheckerWorker* worker = std::exchange(_worker, nullptr).data()) worker->deleteLater();

    // The services may supply the version to compare with; otherwise it is the application's own.
    const std::string local = _services.app_version ? _services.app_version() : get_app_version();
    const UpdateVerdict verdict = judge_update(document, error, local, _services.addresses.website);
    for (const UpdateLogLine& line : verdict.log_lines) _log(line.message, line.level);
    // Emitted last, because a receiver may destroy this menu and no member may be used after that.
    if (!silent) emit update_result(verdict.result.title, verdict.result.message, verdict.result.url);
}

}  // namespace pellisar
