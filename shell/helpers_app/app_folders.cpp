/*
 * Works out the application's folders from build-time macros and the running program, and the
 * user's folder from Qt's documents location. The resource folder is fixed by the build, while the
 * executable's folder is looked up at each call. User folders go through one helper that turns a
 * failure into text, which callers store or log.
 */
#include "helpers_app/app_folders.h"

#include <system_error>

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>

#include "app_constants/app_constants.h"
#include "helpers_app/path_text.h"

namespace fs = std::filesystem;

namespace pellisar {
namespace {

fs::path user_documents_dir() {
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (!documents.isEmpty()) return to_fs_path(documents);
    return to_fs_path(QDir::homePath()) / USER_DOCUMENTS_FALLBACK_DIR;
}

// "" when `folder` exists as a folder afterwards, else why it does not.
std::string make_folder(const fs::path& folder) {
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) return ec.message();
    // Looks at the result itself, so a path taken by something other than a folder also gives an
    // error text.
    if (!fs::is_directory(folder, ec)) return std::make_error_code(std::errc::not_a_directory).message();
    return {};
}

}  // namespace

bool is_dev_launch() {
#ifdef PELLISAR_PACKAGED_BUILD
    return false;
#else
    return true;
#endif
}

fs::path resource_dir() {
#if !defined(PELLISAR_PACKAGED_BUILD)
    return fs::path(PELLISAR_SOURCE_DIR);
#elif defined(PELLISAR_RESOURCE_DIR)
    return fs::path(PELLISAR_RESOURCE_DIR);
#else
    return executable_dir();
#endif
}

fs::path executable_dir() {
    // Qt knows the program's folder only once its application object exists. Before that the link
    // in /proc is resolved, and if that fails the current folder stands in.
    if (QCoreApplication::instance()) return to_fs_path(QCoreApplication::applicationDirPath());
    std::error_code ec;
    const fs::path exe = fs::canonical("/proc/self/exe", ec);
    return ec ? fs::current_path(ec) : exe.parent_path();
}

// Pass a relative path only: joining an absolute one would discard the resource folder.
fs::path resource_path(std::string_view relative) { return resource_dir() / fs::path(relative); }

fs::path app_root_dir() { return is_dev_launch() ? resource_dir() : executable_dir(); }

UserFolder user_folder_in(const fs::path& documents) {
    UserFolder folder{documents / APP_NAME, {}};
    folder.error = make_folder(folder.path);
    return folder;
}

UserFolder documents_app_dir() { return user_folder_in(user_documents_dir()); }

bool ensure_user_dirs(const fs::path& user_folder, const LogFn& log) {
    bool all = true;
    for (const char* name : USER_DIRS) {
        // Parents are created too, so this also makes the user folder itself when it is missing.
        const std::string error = make_folder(user_folder / name);
        if (error.empty()) continue;
        all = false;
        log_if(log, "Could not create user folder '" + std::string(name) + "': " + error, LOG_LEVEL_WARN);
    }
    return all;
}

}  // namespace pellisar
