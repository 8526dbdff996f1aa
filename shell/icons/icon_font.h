#pragma once
// The icon font for the running process: registered from its file, or found among the
// application fonts already registered from the shipped Fonts folder. GUI thread only.

#include <QString>

#include <optional>

namespace pellisar {

// Registers the icon font file with Qt's application font database and draws glyphs
// with its family from then on; true when registered (a file already registered is not
// read again), false when Qt rejects the file, keeping any font registered before.
bool load_icon_font(const QString& font_file);

// The family to draw glyphs with, or nothing while the font is not registered. Looks
// through the registered families until the font is found, then remembers it.
std::optional<QString> icon_font_family();

}  // namespace pellisar
