#include "helpers_app/file_manager.h"

#include <system_error>

#include <QDesktopServices>
#include <QProcess>
#include <QUrl>

#include "helpers_app/path_text.h"

namespace fs = std::filesystem;

namespace pellisar {

bool open_url_on_desktop(const QUrl& url) {
    if (QDesktopServices::openUrl(url)) return true;
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
    // Platforms without desktop services (a minimal or offscreen session) still have
    // the freedesktop opener; the path travels as an argument, never through a shell.
    return QProcess::startDetached(QStringLiteral("xdg-open"), {url.toLocalFile()});
#else
    return false;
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
