#pragma once
// Where the application's shipped files and the user's data live.
// Development launch: the resource and application folders are the source tree.
// Packaged build (PELLISAR_PACKAGED_BUILD): the resource folder is PELLISAR_RESOURCE_DIR
// when the package defines it, else the executable's folder, which is also the
// application folder.

#include <filesystem>
#include <string>
#include <string_view>

#include "common/log_fn.h"

namespace pellisar {

// True in a development launch, false in a packaged build; fixed at build time.
bool is_dev_launch();

// The read-only folder of the shipped assets and of the version file.
std::filesystem::path resource_dir();

// `relative` below the resource folder, absolute; existence is not tested.
std::filesystem::path resource_path(std::string_view relative);

// The folder a user would call "next to the application" (links resolved).
std::filesystem::path app_root_dir();

// The folder of the running executable, links resolved: for a development build the
// build's output folder, which holds what a start writes beside the program.
std::filesystem::path executable_dir();

// The user folder and whether it could be made. `path` is always the intended folder;
// `error` is empty when the folder exists, else the reason it could not be created, so
// start-up can report it and go on with settings in memory.
struct UserFolder {
    std::filesystem::path path;
    std::string error;
    bool ok() const { return error.empty(); }
};

// The folder named APP_NAME in the user's documents folder (Qt's writable documents
// location, or "Documents" in the home folder when Qt reports none), created with its
// parents when missing. Never raises.
UserFolder documents_app_dir();

// The user folder below a given documents folder, created with its parents when
// missing. Never raises.
UserFolder user_folder_in(const std::filesystem::path& documents);

// Creates every folder of USER_DIRS below `user_folder`, in that order; each folder that
// cannot be made is logged WARN "Could not create user folder '{name}': {exc}" and the
// next one is tried. Returns true when all of them exist. Never raises.
bool ensure_user_dirs(const std::filesystem::path& user_folder, const LogFn& log = {});

}  // namespace pellisar
