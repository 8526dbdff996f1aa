#pragma once
// Registers the font files of the shipped and the user's Fonts folders with Qt for the
// running process, so that a theme can name their families. Never touches the fonts of
// the operating system. GUI thread only.

#include <QString>

#include "common/log_fn.h"

namespace pellisar {

class FontManager {
public:
    // Either folder may be empty (absent); `log` may be empty. Nothing is read yet.
    explicit FontManager(QString shipped_dir, QString user_dir = {}, LogFn log = {});

    // Registers, for the shipped folder and then the user folder, every regular file
    // directly inside (not in subfolders) whose name ends in ".ttf" or ".otf" in any
    // letter case, in name order. A missing folder is skipped; a file Qt rejects, or one
    // larger than FONT_FILE_MAX_BYTES, is logged WARN and the others go on. A second call
    // does nothing. Cost: reads each font file once.
    void load();

    bool loaded() const { return _loaded; }

private:
    void load_folder(const QString& folder);
    void register_font(const QString& path, const QString& file_name);

    QString _shipped_dir;
    QString _user_dir;
    LogFn _log;
    bool _loaded = false;
};

}  // namespace pellisar
