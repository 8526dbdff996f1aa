#pragma once
// The application's one top-level window. Construction starts every service in a fixed
// order (user folder, log views, log, settings, developer flags, user folders, fonts,
// theme, factory presets, log dock pair, AppContext, layout, title and icon, geometry,
// the last-resort exception hook) and loads the one editor into the tool area last.
// Closing asks the editor to confirm, then unloads it, stores the window's and the log
// dock's state, saves the settings and closes the log file last.
//
// GUI thread only. Exceptions in construction before the exception hook is installed
// end the start-up; an unusable user folder does not: it is reported in the log and the
// status line, and the run goes on with its settings in memory.

#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include <QMainWindow>
#include <QPointer>
#include <QString>

#include "app/app_context_host.h"
#include "app/dev_flags.h"
#include "app/hosted_tool.h"
#include "helpers_app/app_folders.h"

namespace pellisar {

class AppContext;
class DockPair;
class FontManager;
class LogConsoleWiring;
class LogManager;
class LogView;
class SettingsManager;
class ShortcutGate;
class ThemeManager;
class ToolHostView;
class UnhandledExceptionHook;

// Where the window finds its folders and which editor it hosts; the defaults are those of
// the installed application.
struct WindowSetup {
    // The folder that holds the user folder; none: the user's documents folder.
    std::optional<std::filesystem::path> documents_dir;
    // The folder searched for DEV_FLAG_FILENAME; none: the application folder.
    std::optional<std::filesystem::path> app_root;
    // Builds the editor; empty: the empty stand-in (ToolStub).
    ToolFactory make_tool;
};

class MainAppWindow : public QMainWindow, public AppContextHost {
    Q_OBJECT

public:
    explicit MainAppWindow(WindowSetup setup = {});
    ~MainAppWindow() override;

    // The editor's project name ("Untitled" when empty) and layout-changed flag; the title
    // is rebuilt only when one of them changed.
    void set_project_title(const QString& name, bool is_dirty) override;
    const QString& project_title() const { return _project_title; }
    bool project_dirty() const { return _project_dirty; }

    // The active log view (the dock pair's), the detached and the docked one.
    LogView* log_view() const;
    LogView* log_view_detached() const override { return _log_view_detached; }
    LogView* log_view_pinned() const { return _log_view_pinned; }

    // The tool-error report: ERROR "Tool error in {where}: {exc}" ("Tool error: {exc}" for
    // an empty where), then ERROR with the exception's trace.
    void handle_exception(const std::exception_ptr& exc, const std::string& where = {}) override;
    void handle_exception(const std::exception& exc, const std::string& where = {}) override;

    // SIGTERM, SIGINT or SIGHUP (TerminationSignals): the first closes as the window's close
    // does, after the editor's running job is cancelled and waited on within its bound;
    // with unsaved work the editor asks as for the close button. Another one while that
    // question is up or while closing ends the application without saving documents:
    // the editor's job is cancelled, every event loop ends, and the final cleanup stores
    // the settings and closes the log.
    void on_termination_signal(int signal_number);

    // The final cleanup of the close flow: unloads the editor, stores geometry, window
    // state and the log dock's state, saves the settings, closes the log. Runs once; a
    // later call does nothing. main() calls it when the event loop ended without a close.
    void run_final_cleanup();

    // Services and parts, valid for the window's lifetime.
    LogManager& log_manager() const override { return *_log_manager; }
    SettingsManager& settings() const override { return *_settings; }
    DockPair& dock_pair() const override { return *_dock_pair; }
    LogConsoleWiring& log_console() const { return *_log_console; }
    AppContext& context() const { return *_context; }
    ToolHostView* tool_host() const { return _tool_host; }
    // The editor; null when it failed to construct or after the final cleanup.
    HostedTool* tool() const { return _tool; }

    const UserFolder& user_folder() const { return _user_folder; }
    const std::filesystem::path& settings_path() const { return _settings_path; }
    const std::filesystem::path& log_path() const { return _log_path; }
    const DevFlags& dev_flags() const { return _dev_flags; }
    const QString& version_text() const { return _version; }
    bool quit_confirmed() const { return _quit_confirmed; }
    bool cleaned_up() const { return _cleaned_up; }
    // After the final cleanup: the editor's unload let go of work that may still run, or
    // failed, so what it left running is not known (HostedTool::UnloadEnd).
    bool tool_left_work_running() const { return _tool_left_work_running; }

protected:
    // Asks the editor to confirm (HostedTool::confirm_unload) and closes on its answer. A
    // close while that answer is awaited asks nothing new (close_requested_again: the
    // editor brings its question forward); one while a signal's close waits for the job
    // it cancelled says so in a line.
    void closeEvent(QCloseEvent* event) override;

private:
    void _init_paths(const WindowSetup& setup);
    void _build_central();
    void _build_log_views();
    void _start_log();
    void _load_settings();
    void _load_fonts();
    void _apply_theme();
    void _sync_factory_presets();
    void _build_log_dock();
    void _lay_out();
    void _apply_window_icon();
    void _restore_geometry();
    void _install_exception_hook();
    void _warn_missing_theme();
    void _load_tool(const ToolFactory& make_tool);
    void _clear_tool_area();
    void _show_startup_problem();
    void _update_title();
    void _ask_tool_to_close();
    void _repeat_close_request();
    void _close_for_signal(const QString& signal);
    void _log_unsaved_wait(const QString& signal);
    void _end_without_saving(const QString& signal);
    void _proceed_to_close();
    void _unload_tool();
    void _persist_state();
    void _on_unhandled_exception(const std::exception_ptr& exc, const std::string& where);
    void _report_tool_error(const std::string& message, const std::string& trace, const std::string& where);

    UserFolder _user_folder;
    std::string _user_folder_problem;
    std::filesystem::path _settings_path;
    std::filesystem::path _log_path;
    QString _version;

    QWidget* _central = nullptr;
    ToolHostView* _tool_host = nullptr;
    LogView* _log_view_detached = nullptr;
    LogView* _log_view_pinned = nullptr;
    LogManager* _log_manager = nullptr;
    SettingsManager* _settings = nullptr;
    DevFlags _dev_flags;
    std::unique_ptr<FontManager> _font_manager;
    std::unique_ptr<ThemeManager> _theme_manager;
    QString _requested_theme;
    QString _applied_theme;
    DockPair* _dock_pair = nullptr;
    LogConsoleWiring* _log_console = nullptr;
    AppContext* _context = nullptr;
    ShortcutGate* _shortcut_gate = nullptr;
    QPointer<HostedTool> _tool;

    QString _project_title;
    bool _project_dirty = false;
    bool _quit_confirmed = false;
    bool _close_question_open = false;  // the editor asks about unsaved work
    bool _signal_close_pending = false;  // a signal's close runs and was not called off
    QString _signal_closing;              // the name of that signal
    bool _ending_without_saving = false;
    bool _cleaned_up = false;
    bool _tool_left_work_running = false;
    std::unique_ptr<UnhandledExceptionHook> _exception_hook;
};

}  // namespace pellisar
