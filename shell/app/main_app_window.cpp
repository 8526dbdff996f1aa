/*
 * Builds the application's main window in a fixed order, hosts one editor in it, and carries the
 * window through closing to a single final cleanup. A close request goes to the editor as a
 * question; its consent sets _quit_confirmed and schedules a second close, which is the one
 * accepted. Termination signals join the same path after the editor's job is cancelled, and a
 * second signal leaves the event loop without asking. The flags _close_question_open,
 * _signal_close_pending, _quit_confirmed and _cleaned_up tell these paths where the close stands.
 */
#include "app/main_app_window.h"

#include <system_error>

#include <QApplication>
#include <QCloseEvent>
#include <QLayout>
#include <QTimer>
#include <QVBoxLayout>

#include "app/app_context.h"
#include "app/exception_hook.h"
#include "app/shortcut_gate.h"
#include "app/termination_signals.h"
#include "app/tool_host_view.h"
#include "app/tool_stub.h"
#include "app/user_folder_check.h"
#include "app/window_icon.h"
#include "app/window_title.h"
#include "app_constants/app_constants.h"
#include "app_constants/window_constants.h"
#include "fonts/font_manager.h"
#include "helpers_app/factory_sync.h"
#include "helpers_app/geometry_hex.h"
#include "helpers_app/path_text.h"
#include "log_dock/dock_pair.h"
#include "log_dock/log_console_wiring.h"
#include "logger/log_manager.h"
#include "logger/log_view.h"
#include "settings/setting_truth.h"
#include "settings/settings_constants.h"
#include "settings/settings_keys.h"
#include "settings/settings_manager.h"
#include "theme/theme_manager.h"
#include "version/app_version.h"

namespace fs = std::filesystem;

namespace pellisar {
namespace {

constexpr char OBJECT_NAME[] = "MainAppWindow";

bool is_folder(const fs::path& path) {
    std::error_code ec;
    return fs::is_directory(path, ec);
}

}  // namespace

// The order of the steps matters. The log writes into the detached view, so the views come first;
// settings, fonts and theme report to the log; the theme follows the fonts because the log buttons
// need the icon font; the dock reads the settings. The editor is loaded last, when the context,
// geometry and exception hook it may rely on exist.
MainAppWindow::MainAppWindow(WindowSetup setup) : QMainWindow(nullptr) {
    setObjectName(QString::fromLatin1(OBJECT_NAME));
    _version = QString::fromStdString(get_app_version());
    _init_paths(setup);
    _build_central();
    _build_log_views();
    _start_log();
    _load_settings();
    _dev_flags = DevFlags::detect(setup.app_root.value_or(app_root_dir()), _log_manager->log_fn());
    if (_user_folder_problem.empty()) ensure_user_dirs(_user_folder.path, _log_manager->log_fn());
    _load_fonts();
    _apply_theme();
    _sync_factory_presets();
    _build_log_dock();
    _context = new AppContext(*this, _tool_host->tool_content(), _user_folder.path, _dev_flags, this);
    _lay_out();
    _project_title = QString::fromUtf8(WINDOW_TITLE_UNTITLED);
    _project_dirty = false;
    _update_title();
    _apply_window_icon();
    _theme_manager->apply_theme_stylesheet(this);
    setMinimumSize(static_cast<int>(APP_LAYOUT_WIDTH * MIN_SIZE_SCALE),
                   static_cast<int>(APP_LAYOUT_HEIGHT * MIN_SIZE_SCALE));
    _restore_geometry();
    _install_exception_hook();
    _shortcut_gate = new ShortcutGate(this, this);
    _warn_missing_theme();
    _load_tool(setup.make_tool);
}

MainAppWindow::~MainAppWindow() {
    // No escaped exception may reach a window that is going away.
    _exception_hook.reset();
}

// Only records a problem with the user folder: no log exists yet. _start_log warns about it later,
// and _show_startup_problem puts it in the tool area.
void MainAppWindow::_init_paths(const WindowSetup& setup) {
    _user_folder = setup.documents_dir ? user_folder_in(*setup.documents_dir) : documents_app_dir();
    _user_folder_problem = user_folder_problem(_user_folder);
    _settings_path = _user_folder.path / (std::string(APP_NAME) + ".json");
    _log_path = _user_folder.path / (std::string(APP_NAME) + ".log");
}

void MainAppWindow::_build_central() {
    _central = new QWidget(this);
    _central->setObjectName(QString::fromLatin1(OBJECT_NAME));
    auto* layout = new QVBoxLayout(_central);
    layout->setContentsMargins(MAIN_MARGINS, MAIN_MARGINS, MAIN_MARGINS, MAIN_MARGINS);
    layout->setSpacing(MAIN_SPACING);
    setCentralWidget(_central);
    _tool_host = new ToolHostView(_central);
}

void MainAppWindow::_build_log_views() {
    _log_view_detached = new LogView(false, LOG_DOCK_HEIGHT_PX, this);
    _log_view_pinned = new LogView(true, LOG_DOCK_HEIGHT_PX, _central);
}

void MainAppWindow::_start_log() {
    _log_manager = new LogManager(_log_view_detached->text, _log_path, this);
    _log_manager->log("Welcome to " + std::string(APP_SHORT_NAME), std::string(LOG_LEVEL_INFO));
    if (!_user_folder_problem.empty()) {
        _log_manager->log(user_folder_warning(_user_folder, _user_folder_problem), std::string(LOG_LEVEL_WARN));
    }
}

void MainAppWindow::_load_settings() {
    _settings = new SettingsManager(_settings_path, _log_manager->log_fn(), this);
    _settings->load();
}

void MainAppWindow::_load_fonts() {
    const fs::path shipped = resource_path(ASSET_FONTS_DIR);
    // A development launch may lack the folder, so only other launches warn; loading goes on
    // either way with the user's own fonts folder.
    if (!is_dev_launch() && !is_folder(shipped)) {
        _log_manager->log("Shipped fonts folder '" + std::string(ASSET_FONTS_DIR) +
                              "' is missing: the shipped fonts are unavailable. The packaged build must list it "
                              "among the data files it carries.",
                          std::string(LOG_LEVEL_WARN));
    }
    _font_manager = std::make_unique<FontManager>(to_qstring(shipped), to_qstring(_user_folder.path / USER_DIR_FONTS),
                                                  _log_manager->log_fn());
    _font_manager->load();
}

void MainAppWindow::_apply_theme() {
    _theme_manager = std::make_unique<ThemeManager>(to_qstring(resource_path(ASSET_THEMES_DIR)),
                                                    to_qstring(_user_folder.path / USER_DIR_THEMES),
                                                    _log_manager->log_fn());
    // A stored value of another JSON type, such as 3 or null, counts as the default theme instead
    // of raising in get<std::string>().
    const nlohmann::ordered_json requested = _settings->get(SETTING_CURRENT_THEME, SETTINGS_THEME_DEFAULT);
    _requested_theme = QString::fromStdString(requested.is_string() ? requested.get<std::string>()
                                                                    : std::string(SETTINGS_THEME_DEFAULT));
    // The name returned is the theme really in use; _warn_missing_theme compares it with the
    // requested one.
    _applied_theme = _theme_manager->apply_theme(_requested_theme);
    _theme_manager->apply_theme_stylesheet(_log_view_detached);
    _theme_manager->apply_theme_stylesheet(_log_view_pinned);
    // The log views were built before the icon font was registered: their buttons had
    // no glyphs to draw until now.
    _log_view_detached->apply_theme();
    _log_view_pinned->apply_theme();
    // The level colours were taken from the palette before the theme was laid over it.
    _log_manager->apply_theme();
}

void MainAppWindow::_sync_factory_presets() {
    const fs::path presets = _user_folder.path / USER_DIR_PRESETS;
    sync_factory_folder(resource_path(ASSET_FACTORY_DIR) / FACTORY_PRESETS_SUBDIR, presets / USER_FACTORY_PRESETS_DIR,
                        presets / FACTORY_STAMP_FILENAME, _version.toStdString(), _log_manager->log_fn(),
                        FACTORY_PRESETS_LABEL);
}

void MainAppWindow::_build_log_dock() {
    // Until the callback below is called, lines go to the detached view given to the log manager
    // at its construction.
    LogManager* log_manager = _log_manager;
    _dock_pair = new DockPair(_log_view_detached, _log_view_pinned, *_settings, SETTING_LOG_VIEW_PINNED,
                              SETTING_LOG_VIEW_VISIBLE, SETTING_LOG_WINDOW_GEOMETRY,
                              [log_manager](LogView* view) { log_manager->set_text_view(view->text); }, this);
    _dock_pair->setObjectName(QStringLiteral("log"));
    _log_console = new LogConsoleWiring(*_dock_pair, *_log_manager, *_settings, this, _user_folder.path, this);
    _log_console->_wire_log_views();
}

void MainAppWindow::_lay_out() {
    auto* layout = static_cast<QVBoxLayout*>(_central->layout());
    layout->addWidget(_tool_host, 1);
    layout->addWidget(_log_view_pinned, 0);
    _dock_pair->restore_from_settings();
}

void MainAppWindow::_apply_window_icon() {
    const QIcon icon = load_window_icon();
    if (icon.isNull()) return;
    setWindowIcon(icon);
    QApplication::setWindowIcon(icon);
}

void MainAppWindow::_restore_geometry() {
    const nlohmann::ordered_json saved = _settings->get(SETTING_WINDOW_GEOMETRY, nullptr);
    // get_ref raises for a value that is not a string, so the type test must come first.
    const bool has_geometry = saved.is_string() && !saved.get_ref<const std::string&>().empty();
    if (has_geometry) {
        // A text Qt rejects leaves the toolkit's initial size, never below the minimum.
        restore_geometry_hex(this, saved.get<std::string>());
    } else {
        // This is the size the window returns to when the user leaves the maximized state chosen
        // below.
        resize(APP_LAYOUT_WIDTH, APP_LAYOUT_HEIGHT);
    }
    // Full screen wins over maximized. Without a saved geometry the window starts maximized even
    // when the stored flag is false; with one and both flags false it keeps the restored size.
    if (setting_truth(_settings->get(SETTING_WINDOW_IS_FULLSCREEN, false))) {
        showFullScreen();
    } else if (setting_truth(_settings->get(SETTING_WINDOW_IS_MAXIMIZED, false)) || !has_geometry) {
        showMaximized();
    }
}

void MainAppWindow::_install_exception_hook() {
    _exception_hook = std::make_unique<UnhandledExceptionHook>(
        [this](const std::exception_ptr& exc, const std::string& where) { _on_unhandled_exception(exc, where); });
}

void MainAppWindow::_warn_missing_theme() {
    if (_applied_theme == _requested_theme) return;
    _log_manager->log(QStringLiteral("Theme '%1' is not available; using %2.")
                          .arg(printable_text(_requested_theme), printable_text(_applied_theme)),
                      QString::fromLatin1(LOG_LEVEL_WARN));
}

// A failing factory leaves `tool` null and the area empty; a failing on_load leaves the editor in
// place. Both are logged and the window goes on.
void MainAppWindow::_load_tool(const ToolFactory& make_tool) {
    _clear_tool_area();
    _tool_host->set_status({});
    QWidget* content = _tool_host->tool_content();
    HostedTool* tool = nullptr;
    try {
        tool = make_tool ? make_tool(*_context, content) : make_tool_stub(*_context, content);
    } catch (...) {
        handle_exception(std::current_exception(), TOOL_CONSTRUCTOR_LABEL);
    }
    if (tool) {
        content->layout()->addWidget(tool);
        // Stored before on_load, so an editor whose on_load raised is still asked before closing
        // and unloaded at cleanup.
        _tool = tool;
        try {
            tool->on_load();
        } catch (...) {
            handle_exception(std::current_exception(), "on_load");
        }
    }
    _show_startup_problem();
}

void MainAppWindow::_clear_tool_area() {
    QWidget* content = _tool_host->tool_content();
    QLayout* layout = content->layout();
    if (!layout) {
        layout = new QVBoxLayout(content);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
    }
    // takeAt returns null on an empty layout, which ends the loop. The unique_ptr frees only the
    // layout item; the widget goes through deleteLater, so it is hidden now to vanish before the
    // event loop deletes it.
    while (std::unique_ptr<QLayoutItem> item{layout->takeAt(0)}) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
    }
}

void MainAppWindow::_show_startup_problem() {
    if (_user_folder_problem.empty()) return;
    _tool_host->set_status(QString::fromStdString(user_folder_status(_user_folder)));
}

// An empty name stands for the untitled project, so "" and false right after construction change
// nothing and leave the title alone.
void MainAppWindow::set_project_title(const QString& name, bool is_dirty) {
    const QString project = name.isEmpty() ? QString::fromUtf8(WINDOW_TITLE_UNTITLED) : name;
    if (project == _project_title && is_dirty == _project_dirty) return;
    _project_title = project;
    _project_dirty = is_dirty;
    _update_title();
}

void MainAppWindow::_update_title() { setWindowTitle(window_title(_project_title, _project_dirty, _version)); }

LogView* MainAppWindow::log_view() const { return _dock_pair->active(); }

void MainAppWindow::handle_exception(const std::exception_ptr& exc, const std::string& where) {
    _report_tool_error(exception_message(exc), exception_trace(exc), where);
}

void MainAppWindow::handle_exception(const std::exception& exc, const std::string& where) {
    _report_tool_error(exc.what(), exception_trace(exc), where);
}

// With where "on_load" and message "bad file" the first line is "Tool error in on_load: bad file";
// the trace follows as a second entry.
void MainAppWindow::_report_tool_error(const std::string& message, const std::string& trace,
                                       const std::string& where) {
    const std::string head = where.empty() ? "Tool error: " : "Tool error in " + where + ": ";
    _log_manager->log(head + message, std::string(LOG_LEVEL_ERROR));
    _log_manager->log(trace, std::string(LOG_LEVEL_ERROR));
}

void MainAppWindow::_on_unhandled_exception(const std::exception_ptr& exc, const std::string& where) {
    _log_manager->log("Unhandled exception: " + exception_message(exc), std::string(LOG_LEVEL_ERROR));
    _log_manager->log(exception_trace(exc, where), std::string(LOG_LEVEL_ERROR));
    _exception_hook->call_previous(exc, where);
}

// Accepts only when the quit is confirmed or no editor exists, and runs the cleanup first, while
// the window still has its state to save. Otherwise the event is refused, because the answer may
// come long after this call; _proceed_to_close then issues a fresh close.
void MainAppWindow::closeEvent(QCloseEvent* event) {
    if (_quit_confirmed || !_tool) {
        run_final_cleanup();
        event->accept();
        return;
    }
    event->ignore();
    if (_close_question_open) {
        _repeat_close_request();
        return;
    }
    if (_signal_close_pending) {
        // A signal's close waits for the job it cancelled; it asks or closes after that.
        _log_manager->log(QStringLiteral("%1 is already closing after %2; it goes on once the cancelled job has stopped.")
                              .arg(QString::fromUtf8(APP_SHORT_NAME), _signal_closing));
        return;
    }
    _ask_tool_to_close();
}

void MainAppWindow::_repeat_close_request() {
    try {
        _tool->close_requested_again();
    } catch (...) {
        handle_exception(std::current_exception(), "close_requested_again");
    }
}

void MainAppWindow::_ask_tool_to_close() {
    // Set before the call, since either callback may run inside confirm_unload; setting it
    // afterwards would leave it true with no question open.
    _close_question_open = true;
    try {
        _tool->confirm_unload(
            [this] {
                _close_question_open = false;
                _proceed_to_close();
            },
            [this] {
                _close_question_open = false;
                _signal_close_pending = false;  // called off: a later signal asks again
            });
    } catch (...) {
        // The window stays open: closing now could lose what the editor failed to ask about.
        _close_question_open = false;
        handle_exception(std::current_exception(), "confirm_unload");
    }
}

// The first signal starts a close: it cancels the editor's job, then asks about unsaved work. A
// second one while that is pending, or one arriving after the quit was confirmed, ends the
// application without asking. When the user calls the close off, _signal_close_pending is reset,
// so the next signal counts as a first one again.
void MainAppWindow::on_termination_signal(int signal_number) {
    if (_cleaned_up || _ending_without_saving) return;
    const QString signal = signal_name(signal_number);
    if (_signal_close_pending || _quit_confirmed) {
        _end_without_saving(signal);
        return;
    }
    _signal_close_pending = true;
    _signal_closing = signal;
    _log_manager->log(QStringLiteral("%1 received: closing %2.").arg(signal, QString::fromUtf8(APP_SHORT_NAME)));
    if (!_tool) {
        _proceed_to_close();
        return;
    }
    if (_close_question_open) {
        _log_unsaved_wait(signal);
        return;
    }
    // The continuation may run after the window is gone; the guarded pointer turns it into a no-op
    // then.
    const QPointer<MainAppWindow> self(this);
    _tool->cancel_job_then([self, signal] {
        if (self) self->_close_for_signal(signal);
    });
}

void MainAppWindow::_close_for_signal(const QString& signal) {
    // The job took time to stop: a second signal may have confirmed the quit meanwhile, and asking
    // then would be pointless.
    if (_quit_confirmed || !_signal_close_pending || !_tool) return;
    _ask_tool_to_close();
    // Still open after the call means the answer is awaited; an answer given at once has already
    // cleared the flag and needs no hint.
    if (_close_question_open) _log_unsaved_wait(signal);
}

void MainAppWindow::_log_unsaved_wait(const QString& signal) {
    _log_manager->log(QStringLiteral("Unsaved changes wait for an answer; another %1 ends %2 without saving them.")
                          .arg(signal, QString::fromUtf8(APP_SHORT_NAME)));
}

// _ending_without_saving makes further signals return early, and _quit_confirmed lets a close
// event pass without a question. A failure in request_cancel is logged and does not stop the exit.
void MainAppWindow::_end_without_saving(const QString& signal) {
    _ending_without_saving = true;
    _quit_confirmed = true;
    _log_manager->log(QStringLiteral("%1 received again: ending %2 without saving the documents.")
                          .arg(signal, QString::fromUtf8(APP_SHORT_NAME)),
                      QString::fromLatin1(LOG_LEVEL_WARN));
    if (_tool) {
        try {
            _tool->request_cancel();
        } catch (...) {
            handle_exception(std::current_exception(), "request_cancel");
        }
    }
    // Every loop ends, a job's wait and a dialog's included; the application then runs
    // the final cleanup.
    QCoreApplication::exit(0);
}

void MainAppWindow::_proceed_to_close() {
    // Set first, so the close event that follows takes the accepting branch of closeEvent.
    _quit_confirmed = true;
    // A close requested inside the running close event delivers no new close event.
    QTimer::singleShot(0, this, [this] { close(); });
}

// May be reached from closeEvent and from the application's end, so the flag, set before any work,
// lets it run once. The editor goes first because it may still change settings, saving comes next,
// and the log shuts down last to receive the errors of both.
void MainAppWindow::run_final_cleanup() {
    if (_cleaned_up) return;
    _cleaned_up = true;
    _unload_tool();
    _persist_state();
    try {
        _log_manager->shutdown();
    } catch (...) {
        // The log is the last thing there is to report to.
    }
}

void MainAppWindow::_unload_tool() {
    if (!_tool) return;
    try {
        _tool_left_work_running = _tool->on_unload() == HostedTool::UnloadEnd::work_left_running;
    } catch (...) {
        // An editor that failed to unload may have left threads running, so the cautious answer is
        // assumed. Returning here also skips the deletion of its widget.
        _tool_left_work_running = true;
        handle_exception(std::current_exception(), "on_unload (shutdown)");
        return;
    }
    _clear_tool_area();
    _tool = nullptr;
}

void MainAppWindow::_persist_state() {
    try {
        // Without a geometry text the value stored earlier stays.
        if (const std::optional<std::string> geometry = geometry_to_hex(this)) {
            _settings->set(SETTING_WINDOW_GEOMETRY, *geometry);
        }
        _settings->set(SETTING_WINDOW_IS_MAXIMIZED, isMaximized());
        _settings->set(SETTING_WINDOW_IS_FULLSCREEN, isFullScreen());
        _dock_pair->persist();
        _settings->save();
    } catch (const std::exception& exc) {
        _log_manager->log("Shutdown persistence failed: " + std::string(exc.what()), std::string(LOG_LEVEL_WARN));
    }
}

}  // namespace pellisar
