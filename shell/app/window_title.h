#pragma once
// The main window's title text.

#include <QString>

namespace pellisar {

// WINDOW_TITLE_FMT filled in one pass (a name holding "{app}" stays as it is): the
// project name ("Untitled" when empty), "*" when dirty, APP_NAME, the version text and
// " {RELEASE_CHANNEL_TEXT}" when that text is not empty.
// Example: "Drums* — Talvenmark - Pellisar 0.1.4 Beta".
QString window_title(const QString& project, bool dirty, const QString& version);

}  // namespace pellisar
