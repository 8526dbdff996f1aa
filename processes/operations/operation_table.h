#pragma once
// The one table of the editing operations: every command key with what the user calls
// it, the range it acts on, whether the busy guard applies, its card's declaration,
// its heart and the line it logs on success. The dispatcher, the edit row's enabling and
// the bench driver read it; adding a process is adding its row (and its heart). Qt-free.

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
};

// Every row, in the order the edit commands are listed to the user.
const std::vector<OperationRow>& operation_table();

// The row of `key`; null when no row has it.
const OperationRow* find_operation(std::string_view key);

}  // namespace pellisar
