#pragma once
// The menu of a process's saved presets: subfolders as submenus, files as entries.

#include <filesystem>
#include <functional>
#include <optional>

class QMenu;

namespace pellisar {

using PresetPickFn = std::function<void(const std::filesystem::path& preset)>;

// Fills `menu` from `folder`: first a submenu per subfolder that yields anything (same
// steps, the menu's style sheet), then a separator when there are both submenus and
// files, then a checkable entry per ".json" file (any letter case) titled with its name
// without the extension, checked when it resolves to the same file as `current`;
// choosing an entry calls `pick` with the file's path. Each group sorts by natural order
// of the entry names. Links are followed only to places inside `folder` and never back
// into a folder being listed, so the walk cannot leave the folder or loop. Gives whether
// anything was added; a missing or unreadable folder adds nothing. Cost: one listing
// per folder of the tree. GUI thread.
bool populate_preset_menu(QMenu* menu, const std::filesystem::path& folder, const PresetPickFn& pick,
                          const std::optional<std::filesystem::path>& current);

}  // namespace pellisar
