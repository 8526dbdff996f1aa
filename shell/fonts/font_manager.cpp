/*
 * Lists one folder at a time, the shipped one before the user's, and hands each matching file to
 * Qt by its path. A folder is listed and sorted in full before its first file is registered. A
 * failure stays with its file: it becomes a WARN line and the loop goes on. The loaded flag is set
 * after both folders, whatever the outcome of single files, so a file that failed is not tried
 * again by this object.
 */
#include "fonts/font_manager.h"

#include <QFile>
#include <QFontDatabase>

#include <algorithm>
#include <exception>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "app_constants/app_constants.h"
#include "common/printable_name.h"

namespace pellisar {

namespace {

namespace fs = std::filesystem;

bool has_font_suffix(const QString& file_name) {
    return file_name.endsWith(QLatin1String(FONT_FILE_SUFFIX_TTF), Qt::CaseInsensitive) ||
           file_name.endsWith(QLatin1String(FONT_FILE_SUFFIX_OTF), Qt::CaseInsensitive);
}

// Font files directly in `folder`, sorted by name; empty when the folder is missing or
// cannot be listed.
std::vector<fs::path> font_files_in(const fs::path& folder) {
    std::vector<fs::path> files;
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) return files;
    fs::directory_iterator it(folder, ec);
    if (ec) return files;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) return {};
        // An entry whose type cannot be read counts as not regular and is skipped; the listing
        // goes on.
        std::error_code type_ec;
        if (!it->is_regular_file(type_ec)) continue;
        if (has_font_suffix(QFile::decodeName(it->path().filename().c_str()))) files.push_back(it->path());
    }
    // A failed increment turns the iterator into the end iterator, which ends the loop as if the
    // folder were finished. This check drops the partial list, so a listing that breaks off
    // registers nothing.
    if (ec) return {};
    std::sort(files.begin(), files.end());
    return files;
}

}  // namespace

FontManager::FontManager(QString shipped_dir, QString user_dir, LogFn log)
    : _shipped_dir(std::move(shipped_dir)), _user_dir(std::move(user_dir)), _log(std::move(log)) {}

void FontManager::load() {
    if (_loaded) return;
    load_folder(_shipped_dir);
    load_folder(_user_dir);
    _loaded = true;
}

void FontManager::load_folder(const QString& folder) {
    if (folder.isEmpty()) return;
    for (const fs::path& file : font_files_in(fs::path(QFile::encodeName(folder).toStdString()))) {
        register_font(QFile::decodeName(file.c_str()), QFile::decodeName(file.filename().c_str()));
    }
}

void FontManager::register_font(const QString& path, const QString& file_name) {
    // Only the log lines use the escaped name; the file itself is opened by its unchanged path.
    const std::string name = escaped_controls(file_name.toStdString());
    try {
        std::error_code ec;
        const auto size = fs::file_size(fs::path(QFile::encodeName(path).toStdString()), ec);
        if (ec) {
            log_if(_log, "Font registration failed for " + name + ": " + ec.message(), LOG_LEVEL_WARN);
            return;
        }
        // Tested before Qt reads the file. A file of exactly 67,108,864 bytes still passes.
        if (size > static_cast<std::uintmax_t>(FONT_FILE_MAX_BYTES)) {
            log_if(_log,
                   "Font registration failed for " + name + ": the file is larger than " +
                       std::to_string(FONT_FILE_MAX_BYTES) + " bytes",
                   LOG_LEVEL_WARN);
            return;
        }
        // Qt gives a negative id on failure. A valid id is not kept, so the font stays registered.
        if (QFontDatabase::addApplicationFont(path) < 0) {
            log_if(_log, "Qt rejected font " + name + " (unparseable)", LOG_LEVEL_WARN);
        }
    } catch (const std::exception& exc) {
        log_if(_log, "Font registration failed for " + name + ": " + exc.what(), LOG_LEVEL_WARN);
    }
}

}  // namespace pellisar
