/*
 * Connects the controls of both log views to the log manager and the settings. At first the state
 * flows from the settings into the check boxes and the manager; afterwards a change to a box is
 * stored, applied to the manager and copied to the other view, so both show the same choices. Copy
 * and save report success or failure in the log itself. The constructor connects nothing:
 * _wire_log_views does, and it should run once, since a second run would connect every control
 * twice.
 */
#include "log_dock/log_console_wiring.h"

#include <exception>
#include <stdexcept>

#include <QCheckBox>
#include <QClipboard>
#include <QDateTime>
#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>

#include "app_constants/app_constants.h"
#include "helpers_app/path_text.h"
#include "helpers_app/qt_file_dialogs.h"
#include "log_dock/dock_pair.h"
#include "logger/log_manager.h"
#include "logger/log_view.h"
#include "settings/setting_truth.h"
#include "settings/settings_keys.h"
#include "settings/settings_manager.h"

namespace pellisar {
namespace {

// Adapts the dialog to the form _choose_save_path is called in, where the filters are one text:
// "Text Files (*.txt);;All Files (*)" splits into two.
QString log_save_dialog(QWidget* parent, const QString& title, const QString& start_file, const QString& filter) {
    return choose_file_to_write(parent, title, start_file, filter.split(QStringLiteral(";;")));
}

// Changes a box without emitting toggled. Otherwise copying a choice to the other view would run
// the change handlers again, once for each box that differs, while the copying is still under way.
void set_box(QCheckBox* box, bool checked) {
    if (box->isChecked() == checked) return;
    const QSignalBlocker blocker(box);
    box->setChecked(checked);
}

}  // namespace

LogConsoleWiring::LogConsoleWiring(DockPair& dock_pair, LogManager& log_manager, SettingsManager& settings,
                                   QWidget* dialog_parent, std::filesystem::path user_folder, QObject* parent)
    : QObject(parent),
      _dock_pair(dock_pair),
      _log_manager(log_manager),
      _settings(settings),
      _dialog_parent(dialog_parent),
      _user_folder(std::move(user_folder)),
      _choose_save_path(log_save_dialog) {}

// Fills the boxes before connecting them, so restoring the stored choices is not taken for a
// user's change and written back.
void LogConsoleWiring::_wire_log_views() {
    // With nothing stored, colour starts off and all three levels start shown.
    const bool color = setting_truth(_settings.get(SETTING_LOG_COLOR_ENABLED, false));
    const bool info = setting_truth(_settings.get(SETTING_LOG_SHOW_INFO, true));
    const bool warn = setting_truth(_settings.get(SETTING_LOG_SHOW_WARN, true));
    const bool error = setting_truth(_settings.get(SETTING_LOG_SHOW_ERROR, true));
    for (LogView* view : {_dock_pair.detached(), _dock_pair.pinned()}) {
        set_box(view->info_chk, info);
        set_box(view->warn_chk, warn);
        set_box(view->error_chk, error);
        set_box(view->color_chk, color);
    }
    // The manager is set directly because the boxes were changed without signals.
    _log_manager.set_color_enabled(color);
    _log_manager.set_filters(info, warn, error);
    _connect_view(_dock_pair.detached());
    _connect_view(_dock_pair.pinned());
}

// Both views share the same slots. The filter and copy slots are not told which view sent the
// signal and read the active one instead.
void LogConsoleWiring::_connect_view(LogView* view) {
    connect(view->color_chk, &QCheckBox::toggled, this, &LogConsoleWiring::_on_color_changed);
    connect(view->info_chk, &QCheckBox::toggled, this, &LogConsoleWiring::_on_filter_changed);
    connect(view->warn_chk, &QCheckBox::toggled, this, &LogConsoleWiring::_on_filter_changed);
    connect(view->error_chk, &QCheckBox::toggled, this, &LogConsoleWiring::_on_filter_changed);
    connect(view->clear_btn, &QPushButton::clicked, this, &LogConsoleWiring::_on_clear_log);
    connect(view->copy_btn, &QPushButton::clicked, this, &LogConsoleWiring::_on_copy_log);
    connect(view->save_btn, &QPushButton::clicked, this, &LogConsoleWiring::_on_save_log);
}

LogView* LogConsoleWiring::_other_view() const {
    return _dock_pair.active() == _dock_pair.pinned() ? _dock_pair.detached() : _dock_pair.pinned();
}

// The new state comes with the signal, so it does not matter which view sent it. The loop covers
// both views, and set_box returns at once for the one already changed.
void LogConsoleWiring::_on_color_changed(bool enabled) {
    _settings.set(SETTING_LOG_COLOR_ENABLED, enabled);
    _log_manager.set_color_enabled(enabled);
    for (LogView* view : {_dock_pair.detached(), _dock_pair.pinned()}) set_box(view->color_chk, enabled);
}

// Takes all three levels from the active view together, because set_filters wants the full set.
// Unticking Info while the others are ticked stores false, true, true, passes the same to the
// manager and unticks Info in the other view.
void LogConsoleWiring::_on_filter_changed() {
    const LogView* active = _dock_pair.active();
    const bool info = active->info_chk->isChecked();
    const bool warn = active->warn_chk->isChecked();
    const bool error = active->error_chk->isChecked();
    _settings.set(SETTING_LOG_SHOW_INFO, info);
    _settings.set(SETTING_LOG_SHOW_WARN, warn);
    _settings.set(SETTING_LOG_SHOW_ERROR, error);
    _log_manager.set_filters(info, warn, error);
    LogView* other = _other_view();
    set_box(other->info_chk, info);
    set_box(other->warn_chk, warn);
    set_box(other->error_chk, error);
}

void LogConsoleWiring::_on_clear_log() { _log_manager.clear(); }

void LogConsoleWiring::_on_copy_log() {
    try {
        QClipboard* clipboard = QGuiApplication::clipboard();
        // Thrown here so that a missing clipboard ends in the same logged error as other failures.
        if (!clipboard) throw std::runtime_error("no system clipboard is available");
        clipboard->setText(_dock_pair.active()->text->toPlainText());
        // Logged after the text was taken, so this message is not part of what was copied.
        _log_manager.log(std::string("Copied log to clipboard"), std::string(LOG_LEVEL_INFO));
    } catch (const std::exception& exc) {
        _log_manager.log("Failed to copy log: " + std::string(exc.what()), std::string(LOG_LEVEL_ERROR));
    }
}

// Year first and fixed widths make the names sort by time, and the stamp has no colons, which some
// file systems refuse. At 14:07:09 the name ends in "_140709.txt". Two calls within one second
// give the same name.
std::filesystem::path LogConsoleWiring::default_save_file() const {
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd_HHmmss"));
    return _user_folder / to_fs_path(QString::fromUtf8(APP_NAME) + QStringLiteral("_Log_") + stamp +
                                     QStringLiteral(".txt"));
}

void LogConsoleWiring::_on_save_log() {
    // A chooser that is not set counts as a cancelled dialog, so it is tested before the call.
    const QString chosen = _choose_save_path ? _choose_save_path(_dialog_parent, QStringLiteral("Save Log"),
                                                                 to_qstring(default_save_file()),
                                                                 QStringLiteral("Text Files (*.txt);;All Files (*)"))
                                             : QString();
    // Cancelling writes nothing and logs nothing.
    if (chosen.isEmpty()) return;
    try {
        _log_manager.export_current_ui_log(to_fs_path(chosen));
        // Reached only when the export did not throw, so the log does not report a save that
        // raised an error.
        _log_manager.log(QStringLiteral("Saved log to: ") + chosen, QString::fromLatin1(LOG_LEVEL_INFO));
    } catch (const std::exception& exc) {
        _log_manager.log("Failed to save log: " + std::string(exc.what()), std::string(LOG_LEVEL_ERROR));
    }
}

}  // namespace pellisar
