#pragma once
// Revealing a folder in the desktop's file manager. GUI thread only.

#include <filesystem>
#include <functional>

class QUrl;

namespace pellisar {

// Opens a local-file URL; gives the desktop's success flag.
using UrlOpener = std::function<bool(const QUrl& url)>;

// The default opener of folders and web addresses: on Linux and the other free desktops
// DESKTOP_OPENER (services_constants.h) started detached with the path or address as its one argument (never
// a shell) and the user's own environment (user_environment.h); elsewhere Qt's desktop
// services. False when it could not be started.
bool open_url_on_desktop(const QUrl& url);

// Reveals the folder of `path` (a file path is replaced by its folder). A path that
// does not exist gives false and opens nothing; otherwise the folder's local-file URL
// goes to `opener`, whose flag is returned.
bool open_in_file_manager(const std::filesystem::path& path,
                          const UrlOpener& opener = open_url_on_desktop);

}  // namespace pellisar
