#pragma once
// What the AppContext forwards to the window that builds it: the log, the settings store,
// the log dock pair, the detached console, the title and the tool-error report. The main
// window implements it, so the context does not know the window. GUI thread only, like
// the window.

#include <exception>
#include <string>

#include <QString>

namespace pellisar {

class DockPair;
class LogManager;
class LogView;
class SettingsManager;

class AppContextHost {
public:
    // Services valid for the host's lifetime.
    virtual LogManager& log_manager() const = 0;
    virtual SettingsManager& settings() const = 0;
    virtual DockPair& dock_pair() const = 0;
    // The detached log console window, null when there is none.
    virtual LogView* log_view_detached() const = 0;
    // The window's title: the project's name with its unsaved-changes mark.
    virtual void set_project_title(const QString& name, bool is_dirty) = 0;

    // The tool-error report: ERROR "Tool error in {where}: {exc}" ("Tool error: {exc}" for
    // an empty where), then ERROR with the exception's trace.
    virtual void handle_exception(const std::exception_ptr& exc, const std::string& where = {}) = 0;
    virtual void handle_exception(const std::exception& exc, const std::string& where = {}) = 0;

protected:
    ~AppContextHost() = default;
};

}  // namespace pellisar
