/*
 * Checks for a marker file directly in the application folder; a query that fails, or finds a
 * directory, leaves the flag off.
 */
#include "app/dev_flags.h"

#include <system_error>

#include "app_constants/app_constants.h"

namespace pellisar {

DevFlags DevFlags::detect(const std::filesystem::path& app_root, const LogFn& log) {
    std::error_code ec;
    DevFlags flags;
    flags.developer = std::filesystem::is_regular_file(app_root / DEV_FLAG_FILENAME, ec) && !ec;
    if (flags.developer) log_if(log, "Developer mode ENABLED", LOG_LEVEL_INFO);
    return flags;
}

}  // namespace pellisar
