/*
 * Finds the window's icon by trying resource files in order of preference, the platform's own
 * format first, until one proves usable.
 */
#include "app/window_icon.h"

#include <system_error>

#include "app_constants/app_constants.h"
#include "helpers_app/app_folders.h"
#include "helpers_app/path_text.h"

namespace pellisar {

std::vector<std::string> window_icon_candidates() {
#if defined(Q_OS_MACOS)
    return {ASSET_ICON_ICNS, ASSET_ICON_PNG};
#elif defined(Q_OS_WIN)
    return {ASSET_ICON_ICO, ASSET_ICON_PNG};
#else
    return {ASSET_ICON_PNG};
#endif
}

QIcon load_window_icon() {
    for (const std::string& candidate : window_icon_candidates()) {
        const std::filesystem::path path = resource_path(candidate);
        std::error_code ec;
        if (!std::filesystem::is_regular_file(path, ec)) continue;
        QIcon icon(to_qstring(path));
        // QIcon can be non-null for a file it cannot decode; an empty size list exposes that and
        // sends the loop on.
        if (!icon.isNull() && !icon.availableSizes().isEmpty()) return icon;
    }
    return {};
}

}  // namespace pellisar
