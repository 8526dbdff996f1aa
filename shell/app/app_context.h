#pragma once
// The editor's one handle on the shell, built once by the main window: logging, settings,
// resource paths, user folders, exception reporting and the log console's visibility.
// The editor, its canvas, focus view, toolbar and main menu hold it; it lives as long as
// the window, longer than the editor.
//
// Threads: log() may be called from any thread; everything else is for the GUI thread.

#include <exception>
#include <filesystem>
#include <string>
#include <string_view>

#include <QObject>
#include <QString>
#include <nlohmann/json.hpp>

#include "app/dev_flags.h"
#include "app_constants/services_constants.h"
#include "common/log_fn.h"

class QWidget;

namespace pellisar {

class AppContextHost;
class LogView;

class AppContext : public QObject {
    Q_OBJECT

public:
    AppContext(AppContextHost& window, QWidget* tool_parent, std::filesystem::path app_documents_dir,
               DevFlags dev_flags, QObject* parent = nullptr);

    // The tool host's content widget: the parent of the editor.
    QWidget* const tool_parent;
    // The user folder: the default folder of file dialogs and of Open User Folder.
    const std::filesystem::path app_documents_dir;
    const DevFlags dev_flags;

    // The log model's log(): returns at once on any thread; the line is delivered on the
    // GUI thread. Any level but "INFO", "WARN" and "ERROR" is recorded as "INFO".
    void log(const std::string& message, const std::string& level = LOG_LEVEL_INFO) const;
    void log(const QString& message, const QString& level = QString::fromLatin1(LOG_LEVEL_INFO)) const;
    void log(const char* message, const char* level = LOG_LEVEL_INFO) const;
    // The same as a callable for services (audio engine, cards, the scratch cap); valid
    // while the window lives.
    LogFn log_fn() const;

    // The settings store's get and set (SettingsManager).
    nlohmann::ordered_json get_setting(const std::string& key, const nlohmann::ordered_json& fallback = nullptr) const;
    void set_setting(const std::string& key, const nlohmann::ordered_json& value);

    // The absolute path of a shipped resource; existence is not tested.
    std::filesystem::path resource_path(std::string_view relative) const;

    // "<user folder>/<name>", created with its parents when missing. Raises
    // std::filesystem::filesystem_error when it cannot be made, and std::invalid_argument
    // for a name that is empty, absolute or steps out of the user folder ("..").
    std::filesystem::path user_dir(const std::string& name) const;

    // The window's tool-error report: ERROR "Tool error in {where}: {exc}" ("Tool error:
    // {exc}" for an empty where), then ERROR with the exception's trace.
    void handle_exception(const std::exception_ptr& exc, const std::string& where = {}) const;
    void handle_exception(const std::exception& exc, const std::string& where = {}) const;

    // Shows or hides the active log view (DockPair::toggle).
    void toggle_logger(bool show);
    // Whether the active log view is shown; false when asking fails.
    bool logger_visible() const;
    // The detached log console window, null when the window has none.
    LogView* log_view_detached() const;

    // The window's title: the project's name with its unsaved-changes mark.
    void set_project_title(const QString& project_name, bool dirty);

private:
    AppContextHost& _window;
};

}  // namespace pellisar
