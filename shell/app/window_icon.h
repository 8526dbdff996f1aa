#pragma once
// The application icon of the main window.

#include <string>
#include <vector>

#include <QIcon>

namespace pellisar {

// The icon files to try on the running platform, relative to the resource folder:
// macOS ASSET_ICON_ICNS then ASSET_ICON_PNG, Windows ASSET_ICON_ICO then ASSET_ICON_PNG,
// elsewhere ASSET_ICON_PNG.
std::vector<std::string> window_icon_candidates();

// The first candidate whose resource file exists and loads as a non-empty icon; a null
// icon when none does. Cost: reads at most each candidate once.
QIcon load_window_icon();

}  // namespace pellisar
