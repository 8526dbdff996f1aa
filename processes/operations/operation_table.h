#pragma once
// The one table of the editing operations: every command key with what the user calls
// it, the range it acts on, whether the busy guard applies, its card's declaration and
// how the card opens, its heart, the line it logs on success and where it sits in the
// node menu. The dispatcher, the card routes, the edit row's enabling, the node menu and
// the bench driver read it. A row with a declaration takes its key and title from it, so
// both are written once. Adding a card process is adding its row, its heart and its
// declaration; adding a node-menu command its row and its host work. Qt-free.

#include <string>
#include <string_view>
#include <vector>

#include "operations/heart.h"

namespace pellisar {

struct ProcessSpec;

// What a command acts on when it is given.
enum class OperationRange {
    Edit,       // the edit range: the selection when it holds frames, else the whole file
    WholeFile,  // always the whole file
    None,       // nothing handed over: the command reads the selection or cursor itself
};

// When the command's button on the edit row is enabled (Absent: the row has none).
// "Live" means a loaded active document while no job runs and it is not being scanned.
enum class EditRowRule {
    Absent,
    Live,              // live
    LiveSelection,     // live and the document has a selection
    Selection,         // the document has a selection, busy or not
    LiveClipboard,     // live and the clipboard holds data
    HasFrames,         // the document holds at least one frame, busy or not
};

// The command tables of the node menu: its edit block and its two submenus.
enum class NodeMenu {
    None,     // not in the node menu's command tables
    Edit,     // the block at the top of the node menu
    Process,  // the "Process" submenu
    Effects,  // the "Effects" submenu
};

inline constexpr char PROCESS_MENU_TITLE[] = "Process";
inline constexpr char EFFECTS_MENU_TITLE[] = "Effects";

// Where a row sits in the node menu: its table, the group within it (groups are parted
// by separators, in ascending order) and its rank within the group. The row's label is
// its title, with an ellipsis when the command asks for more before it acts.
struct MenuPlace {
    NodeMenu menu = NodeMenu::None;
    int group = 0;
    int rank = 0;
    bool asks = false;
};

struct OperationRow {
    std::string_view key;              // the command key the emitters name
    std::string_view title;            // the operation as the user knows it ("Kill DC")
    OperationRange range = OperationRange::Edit;
    bool guarded = true;               // busy guard and playback stop before it runs
    bool card = false;                 // the dispatcher opens its process card
    const ProcessSpec* spec = nullptr; // the card's declaration; null: none (yet)
    Heart heart = nullptr;             // null: no Qt-free heart (yet)
    std::string_view log_line;         // the INFO line on success; empty: none
    EditRowRule edit_row = EditRowRule::Absent;
    // A card row whose card needs nothing of its family: its Apply runs the heart over the
    // range fixed when the command was given and logs `log_line`. Otherwise its family
    // lists the card's route.
    bool heart_card = false;
    MenuPlace menu;
};

// Every row, in the order the edit commands are listed to the user.
const std::vector<OperationRow>& operation_table();

// The row of `key`; null when no row has it.
const OperationRow* find_operation(std::string_view key);

// A row of one of the node menu's command tables: its label and command key; both empty
// for a separator.
struct MenuEntry {
    std::string label;
    std::string_view key;
};

// The command table `menu` of the node menu, from the rows placed in it.
std::vector<MenuEntry> node_menu_entries(NodeMenu menu);

// The label a row shows in the node menu: its title, with an ellipsis when it asks.
std::string menu_label(const OperationRow& row);

}  // namespace pellisar
