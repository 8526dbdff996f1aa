#include "helpers_app/file_manager.h"

#include <system_error>

#include <QDesktopServices>
#include <QProcess>
#include <QUrl>

#include "app_constants/services_constants.h"
#include "helpers_app/path_text.h"
#include "helpers_app/user_environment.h"

namespace fs = std::filesystem;

namespace pellisar {

bool open_url_on_desktop(const QUrl& url) {
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
    // The freedesktop opener, started here rather than by Qt's desktop services, which
    // would hand it this process's environment with the application's own variables in
    // it; it gets the user's. The path or address travels as an argument, never
    // through a shell.
    QProcess opener;
    opener.setProgram(QString::fromLatin1(DESKTOP_OPENER));
    opener.setArguments({url.isLocalFile() ? url.toLocalFile() : url.toString(QUrl::FullyEncoded)});
    opener.setProcessEnvironment(user_environment());
    return opener.startDetached();
#else
    return QDesktopServices::openUrl(url);
#endif
}

bool open_in_file_manager(const fs::path& path, const UrlOpener& opener) {
    std::error_code ec;
    if (path.empty() || !fs::exists(path, ec)) return false;
    const fs::path folder = fs::is_directory(path, ec) ? path : path.parent_path();
    if (!opener) return false;
    return opener(QUrl::fromLocalFile(to_qstring(fs::absolute(folder, ec))));
}

}  // namespace pellisar
