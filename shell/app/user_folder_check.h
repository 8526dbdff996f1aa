#pragma once
// Whether the user folder can hold the settings, the log and the user's files.

#include <string>

#include "helpers_app/app_folders.h"

namespace pellisar {

// Empty when the folder exists and a file can be created in it; otherwise why not (the
// creation error, or the reason a probe file could not be made: a read-only folder or
// file system). The probe is created exclusively and removed at once. Never raises.
std::string user_folder_problem(const UserFolder& folder);

// The WARN line that reports an unusable user folder and what the run does instead.
std::string user_folder_warning(const UserFolder& folder, const std::string& problem);

// The status line the window shows for it.
std::string user_folder_status(const UserFolder& folder);

}  // namespace pellisar
