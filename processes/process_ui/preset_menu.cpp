/*
 * Mirrors a folder tree on disk as nested menus. populate_preset_menu resolves the top folder and
 * the current preset once, then fill calls itself for each subfolder, while list_folder decides
 * which entries may show. All levels share one stack of the resolved folders being listed, which
 * keeps links from sending the walk round in circles.
 */
#include "process_ui/preset_menu.h"

#include <QAction>
#include <QMenu>

#include <algorithm>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "helpers_app/natural_sort.h"
#include "helpers_app/path_text.h"
#include "process_ui/preset_constants.h"

namespace pellisar {

namespace {

namespace fs = std::filesystem;

// Holds the paths as found in the folder, not resolved, so a link appears under its own name.
struct Listing {
    std::vector<fs::path> folders;
    std::vector<fs::path> files;
};

// The walk's fixed facts: where links may lead, and the current preset resolved once.
struct Walk {
    fs::path boundary;
    std::optional<fs::path> current;
    PresetPickFn pick;
};

// canonical needs the path to exist, so a broken link or a deleted file gives nothing.
std::optional<fs::path> canonical_or_none(const fs::path& path) {
    std::error_code error;
    fs::path out = fs::canonical(path, error);
    if (error) return std::nullopt;
    return out;
}

// Compares whole path parts, so "/a/bc" does not lie within "/a/b", while a folder lies within
// itself. Both paths must already be resolved, or a link or ".." would mislead the test.
bool lies_within(const fs::path& path, const fs::path& folder) {
    return std::mismatch(folder.begin(), folder.end(), path.begin(), path.end()).first == folder.end();
}

bool has_preset_extension(const fs::path& path) {
    std::string ext = path.extension().string();
    // Lowers only A to Z, whatever the locale, so ".JSON" matches too.
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    return ext == PRESET_EXT;
}

void sort_naturally(std::vector<fs::path>& paths) {
    std::sort(paths.begin(), paths.end(), [](const fs::path& a, const fs::path& b) {
        const std::string name_a = a.filename().string();
        const std::string name_b = b.filename().string();
        const auto order = natural_sort_key(name_a) <=> natural_sort_key(name_b);
        // Names with equal natural keys fall back to plain text order, so the menu does not depend
        // on the order the disk lists them in.
        return order != 0 ? order < 0 : name_a < name_b;
    });
}

// The entries of `dir` worth showing, or nothing when it cannot be listed. `open`
// holds the resolved folders being listed, this one included.
std::optional<Listing> list_folder(const fs::path& dir, const Walk& walk, const std::vector<fs::path>& open) {
    std::error_code error;
    fs::directory_iterator it(dir, error);
    if (error) return std::nullopt;
    Listing listing;
    // A failing increment sets the error and ends the loop. The check after the loop then drops
    // the whole listing rather than show part of it.
    for (const fs::directory_iterator end; it != end; it.increment(error)) {
        const fs::path entry = it->path();
        const std::optional<fs::path> target = canonical_or_none(entry);
        if (!target || !lies_within(*target, walk.boundary)) continue;
        std::error_code kind_error;
        if (fs::is_directory(*target, kind_error)) {
            // Skips only folders on the way down to this one. If "a/b" links back to "a", then "a"
            // is on the stack and the link is left out; a folder reached through two separate
            // branches is listed in both.
            if (std::find(open.begin(), open.end(), *target) == open.end()) listing.folders.push_back(entry);
        } else if (fs::is_regular_file(*target, kind_error) && has_preset_extension(entry)) {
            listing.files.push_back(entry);
        }
    }
    if (error) return std::nullopt;
    sort_naturally(listing.folders);
    sort_naturally(listing.files);
    return listing;
}

bool fill(QMenu* menu, const fs::path& dir, const Walk& walk, std::vector<fs::path>& open) {
    const std::optional<fs::path> resolved_dir = canonical_or_none(dir);
    if (!resolved_dir) return false;
    // Pushed before the listing, so a link to the folder itself is skipped as well. Every path
    // from here on must reach the pop at the end.
    open.push_back(*resolved_dir);
    const std::optional<Listing> listing = list_folder(dir, walk, open);
    bool added = false;
    if (listing) {
        bool added_submenu = false;
        for (const fs::path& folder : listing->folders) {
            // The pointer owns the submenu until it is known to hold something, so an empty one is
            // deleted on continue. After release the parent menu owns it.
            auto submenu = std::make_unique<QMenu>(to_qstring(folder.filename()), menu);
            submenu->setStyleSheet(menu->styleSheet());
            if (!fill(submenu.get(), folder, walk, open)) continue;
            menu->addMenu(submenu.release());
            added_submenu = true;
        }
        if (added_submenu && !listing->files.empty()) menu->addSeparator();
        for (const fs::path& file : listing->files) {
            QAction* entry = menu->addAction(to_qstring(file.stem()));
            entry->setCheckable(true);
            entry->setChecked(walk.current && canonical_or_none(file) == walk.current);
            // The callback and the path are captured by value, because the walk's data is gone by
            // the time an entry is chosen.
            QObject::connect(entry, &QAction::triggered, menu, [pick = walk.pick, file] {
                if (pick) pick(file);
            });
        }
        added = added_submenu || !listing->files.empty();
    }
    open.pop_back();
    return added;
}

}  // namespace

bool populate_preset_menu(QMenu* menu, const fs::path& folder, const PresetPickFn& pick,
                          const std::optional<fs::path>& current) {
    if (menu == nullptr) return false;
    const std::optional<fs::path> boundary = canonical_or_none(folder);
    if (!boundary) return false;
    // A current preset that no longer exists resolves to nothing, and then no entry is checked.
    Walk walk{*boundary, current ? canonical_or_none(*current) : std::nullopt, pick};
    std::vector<fs::path> open;
    return fill(menu, folder, walk, open);
}

}  // namespace pellisar
