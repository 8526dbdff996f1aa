// The preset menu: subfolders as submenus before the files, natural order, the current
// preset checked, and a walk that stays inside the preset folder.
#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "preset_test_support.h"
#include "process_ui/preset_menu.h"
#include "temp_dir.h"

namespace {

namespace fs = std::filesystem;
using namespace pellisar;
using preset_test::write_text;

// The menu as text: "-" for a separator, "[Name]" for a submenu with its entries
// indented, "Name" or "*Name" (checked) for an entry.
std::vector<std::string> outline(const QMenu& menu, const std::string& indent = "") {
    std::vector<std::string> lines;
    for (QAction* action : menu.actions()) {
        if (action->isSeparator()) {
            lines.push_back(indent + "-");
        } else if (QMenu* sub = action->menu()) {
            lines.push_back(indent + "[" + sub->title().toStdString() + "]");
            // Each level adds two spaces, so the nesting can be read from the flat list.
            for (const std::string& line : outline(*sub, indent + "  ")) lines.push_back(line);
        } else {
            lines.push_back(indent + (action->isChecked() ? "*" : "") + action->text().toStdString());
        }
    }
    return lines;
}

// Skips submenus, so a folder with the same name as a preset is not returned in its place.
QAction* entry_named(const QMenu& menu, const QString& text) {
    for (QAction* action : menu.actions())
        if (!action->menu() && action->text() == text) return action;
    return nullptr;
}

using Lines = std::vector<std::string>;

TEST(PresetMenu, SubmenusComeFirstThenALineThenTheFilesEachInNaturalOrder) {
    TempDir dir;
    const fs::path folder = dir.path() / "Gain";
    // Numbers are compared by value and case is ignored, hence Kick2, kick3, Kick10 rather than
    // Kick10 first. The extension matches in any case too, while "notes.txt" and "Kick1.json.bak"
    // are left out.
    for (const char* name : {"Kick10.json", "Kick2.json", "kick3.JSON", "Bass.json", "notes.txt", "Kick1.json.bak"})
        write_text(folder / name, "{}");
    write_text(folder / "Drums" / "Snare.json", "{}");
    write_text(folder / "b10" / "Hat.json", "{}");
    write_text(folder / "B2" / "Deep" / "Low.json", "{}");
    // Neither this folder nor the next two hold a preset at any depth, so they get no submenu.
    // "B2" does get one, because of the file two levels down.
    fs::create_directories(folder / "Empty");
    write_text(folder / "Only text" / "readme.txt", "");
    fs::create_directories(folder / "Hollow" / "Empty too");

    QMenu menu;
    // An arbitrary style, set before filling, so that the loop below can tell whether the submenus
    // took it over.
    menu.setStyleSheet("QMenu { color: red; }");
    ASSERT_TRUE(populate_preset_menu(&menu, folder, {}, std::nullopt));
    EXPECT_EQ(outline(menu), (Lines{"[B2]", "  [Deep]", "    Low", "[b10]", "  Hat", "[Drums]", "  Snare", "-",
                                    "Bass", "Kick2", "kick3", "Kick10"}));
    for (QMenu* sub : menu.findChildren<QMenu*>()) {
        EXPECT_EQ(sub->styleSheet(), menu.styleSheet());
    }
    // Entries can be checked even when no current preset is given and none is.
    for (QAction* action : menu.actions()) {
        if (!action->isSeparator() && !action->menu()) {
            EXPECT_TRUE(action->isCheckable()) << action->text().toStdString();
        }
    }
}

TEST(PresetMenu, NoLineWithoutBothSubmenusAndFiles) {
    TempDir dir;
    // Written in reverse, so the expected order can't come from the order of creation.
    write_text(dir.path() / "Files" / "B.json", "{}");
    write_text(dir.path() / "Files" / "A.json", "{}");
    fs::create_directories(dir.path() / "Files" / "Empty");
    write_text(dir.path() / "Folders" / "Sub" / "A.json", "{}");
    QMenu files;
    ASSERT_TRUE(populate_preset_menu(&files, dir.path() / "Files", {}, std::nullopt));
    // The empty subfolder gets no submenu, so it must not bring a separator with it either.
    EXPECT_EQ(outline(files), (Lines{"A", "B"}));
    QMenu folders;
    ASSERT_TRUE(populate_preset_menu(&folders, dir.path() / "Folders", {}, std::nullopt));
    EXPECT_EQ(outline(folders), (Lines{"[Sub]", "  A"}));
}

TEST(PresetMenu, AMissingOrEmptyFolderAddsNothing) {
    TempDir dir;
    fs::create_directories(dir.path() / "Empty" / "Sub");
    write_text(dir.path() / "File.json", "{}");
    // Three ways to have nothing: no such folder, a folder with only an empty subfolder, and a
    // path that is a file. In each the function returns false and leaves the menu untouched, so
    // the caller can add an entry of its own.
    for (const fs::path& folder : {dir.path() / "Missing", dir.path() / "Empty", dir.path() / "File.json"}) {
        QMenu menu;
        EXPECT_FALSE(populate_preset_menu(&menu, folder, {}, std::nullopt)) << folder;
        EXPECT_TRUE(menu.actions().isEmpty()) << folder;
    }
}

TEST(PresetMenu, TheCurrentPresetIsCheckedByTheFileItNamesAndChoosingAnEntryPicksIt) {
    TempDir dir;
    const fs::path folder = dir.path() / "Gain";
    // Two presets share the name "Warm", so marking by name alone would check both.
    write_text(folder / "Warm.json", "{}");
    write_text(folder / "Loud.json", "{}");
    write_text(folder / "Sub" / "Warm.json", "{}");
    std::vector<fs::path> picked;
    QMenu menu;
    ASSERT_TRUE(populate_preset_menu(&menu, folder, [&](const fs::path& p) { picked.push_back(p); },
                                     folder / "Sub" / ".." / "Warm.json"));
    EXPECT_EQ(outline(menu), (Lines{"[Sub]", "  Warm", "-", "Loud", "*Warm"}));

    // The function given to the menu receives the full path, not the label.
    entry_named(menu, "Loud")->trigger();
    ASSERT_EQ(picked.size(), 1u);
    EXPECT_EQ(picked[0], folder / "Loud.json");

    QMenu missing_current;
    // A current preset whose file is gone checks nothing, and the menu is still filled.
    populate_preset_menu(&missing_current, folder, {}, folder / "Gone.json");
    EXPECT_EQ(outline(missing_current), (Lines{"[Sub]", "  Warm", "-", "Loud", "Warm"}));
}

TEST(PresetMenu, LinksAreFollowedOnlyInsideTheFolderAndNeverInALoop) {
    TempDir dir;
    const fs::path folder = dir.path() / "Gain";
    write_text(folder / "Warm.json", "{}");
    write_text(folder / "Sub" / "Soft.json", "{}");
    write_text(dir.path() / "Elsewhere" / "Secret.json", "{}");
    fs::create_directory_symlink(folder, folder / "Loop");                 // the folder itself
    fs::create_directory_symlink(folder, folder / "Sub" / "Back");         // an ancestor
    fs::create_directory_symlink(folder / "Sub", folder / "Sub" / "Self"); // the folder being listed
    fs::create_directory_symlink(dir.path() / "Elsewhere", folder / "Out");
    fs::create_symlink(dir.path() / "Elsewhere" / "Secret.json", folder / "Stolen.json");
    // The target does not exist, so there is no preset to list.
    fs::create_symlink(folder / "Gone.json", folder / "Dangling.json");
    fs::create_symlink(folder / "Warm.json", folder / "Alias.json");       // inside: listed
    fs::create_directory_symlink(folder / "Sub", folder / "Also Sub");     // inside: listed

    // "Sub" appears under both its names, since neither link leads back to a folder that is being
    // listed. Inside it only "Soft" remains: "Back" and "Self" would recurse without end. "Out"
    // and "Stolen" lead outside and are dropped.
    QMenu menu;
    ASSERT_TRUE(populate_preset_menu(&menu, folder, {}, std::nullopt));
    EXPECT_EQ(outline(menu), (Lines{"[Also Sub]", "  Soft", "[Sub]", "  Soft", "-", "Alias", "Warm"}));
}

TEST(PresetMenu, AFolderReachedThroughALinkListsWhatLiesInItsTarget) {
    TempDir dir;
    write_text(dir.path() / "Factory" / "Gain" / "Warm.json", "{}");
    fs::create_directories(dir.path() / "Process");
    // The folder being listed is itself the link here. Its bounds are those of the link's target;
    // measured against the path as given, "Warm" would lie outside and be dropped.
    fs::create_directory_symlink(dir.path() / "Factory" / "Gain", dir.path() / "Process" / "Gain");
    QMenu menu;
    ASSERT_TRUE(populate_preset_menu(&menu, dir.path() / "Process" / "Gain", {}, std::nullopt));
    EXPECT_EQ(outline(menu), (Lines{"Warm"}));
}

}  // namespace
