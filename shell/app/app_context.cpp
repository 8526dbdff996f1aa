/*
 * Gives a hosted tool a narrow view of the application window: logging, settings, exceptions, the
 * log dock and the project title are forwarded to the `AppContextHost`. Only the folder lookups do
 * work of their own. The context stores the host by reference, so the host must outlive it.
 */
#include "app/app_context.h"

#include <stdexcept>

#include "app/app_context_host.h"
#include "helpers_app/app_folders.h"
#include "log_dock/dock_pair.h"
#include "logger/log_manager.h"
#include "settings/settings_manager.h"

namespace fs = std::filesystem;

namespace pellisar {
namespace {

// Judges the name alone, without touching the disk. Any ".." part is refused, even in "a/../b".
// The root-name test catches Windows forms such as "C:x", which are not absolute yet still name a
// drive.
bool stays_inside(const fs::path& name) {
    if (name.empty() || name.is_absolute() || name.has_root_name()) return false;
    for (const fs::path& part : name) {
        if (part == "..") return false;
    }
    return true;
}

}  // namespace

AppContext::AppContext(AppContextHost& window, QWidget* tool_parent_widget, fs::path documents_dir,
                       DevFlags flags, QObject* parent)
    : QObject(parent),
      tool_parent(tool_parent_widget),
      app_documents_dir(std::move(documents_dir)),
      dev_flags(flags),
      _window(window) {}

void AppContext::log(const std::string& message, const std::string& level) const {
    _window.log_manager().log(message, level);
}

void AppContext::log(const QString& message, const QString& level) const {
    _window.log_manager().log(message, level);
}

void AppContext::log(const char* message, const char* level) const {
    // Null becomes an empty message or the info level. The explicit strings select the
    // `std::string` overload; passing the pointers on would call this one again without end.
    log(std::string(message ? message : ""), std::string(level ? level : LOG_LEVEL_INFO));
}

LogFn AppContext::log_fn() const { return _window.log_manager().log_fn(); }

nlohmann::ordered_json AppContext::get_setting(const std::string& key, const nlohmann::ordered_json& fallback) const {
    return _window.settings().get(key, fallback);
}

void AppContext::set_setting(const std::string& key, const nlohmann::ordered_json& value) {
    _window.settings().set(key, value);
}

// The qualification is needed: a bare `resource_path` would find this member and recurse.
fs::path AppContext::resource_path(std::string_view relative) const { return pellisar::resource_path(relative); }

fs::path AppContext::user_dir(const std::string& name) const {
    const fs::path relative(name);
    // Tested before joining, because `/` with an absolute right side discards the left one.
    if (!stays_inside(relative)) {
        throw std::invalid_argument("A user folder must be named inside the user folder: '" + name + "'");
    }
    const fs::path folder = app_documents_dir / relative;
    // An existing folder is no error; a failure to create one throws.
    fs::create_directories(folder);
    return folder;
}

void AppContext::handle_exception(const std::exception_ptr& exc, const std::string& where) const {
    _window.handle_exception(exc, where);
}

void AppContext::handle_exception(const std::exception& exc, const std::string& where) const {
    _window.handle_exception(exc, where);
}

void AppContext::toggle_logger(bool show) { _window.dock_pair().toggle(show); }

bool AppContext::logger_visible() const {
    // A failing query counts as hidden, so callers need no handler.
    try {
        return _window.dock_pair().active_shown();
    } catch (...) {
        return false;
    }
}

LogView* AppContext::log_view_detached() const { return _window.log_view_detached(); }

void AppContext::set_project_title(const QString& project_name, bool dirty) {
    _window.set_project_title(project_name, dirty);
}

}  // namespace pellisar
