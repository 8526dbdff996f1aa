#pragma once
// The one road from a command key to an operation on a document: the dispatcher with its
// two front doors (the editor's edit shortcuts and the toolbar's edit row), undo and
// redo of the active document, and which edit-row buttons the active document allows.
// Everything reaches the editor through CommandHost; what each key is comes from the
// operation table. GUI thread only.

#include <functional>
#include <map>
#include <string_view>
#include <vector>

#include <QString>

#include "commands/process_operations.h"
#include "nodes/frame_range.h"

namespace pellisar {

class CommandHost;
class WaveDocument;
struct CommandNode;

// Every key the dispatcher knows, in the operation table's order.
const std::vector<std::string_view>& edit_command_keys();

// A key as the dispatcher hands it on: the node, the key, and the range its row takes
// (the edit range, the whole file, or [0, 0) for a row that takes none).
struct OperationCall {
    const CommandNode& node;
    const QString& key;
    FrameRange range;
};
using HostOperation = std::function<void(CommandHost&, const OperationCall&)>;

// The host side of the table's rows: the keys with work of their own on the editor (the
// inline commands, the quick fades, Noise Reduction's checks and the operations of
// process_operations.h), and the card every other card row opens. A row with neither
// does nothing yet.
struct HostOperations {
    std::map<std::string_view, HostOperation> by_key;
    CardOpener open_card = card_key_opener;
};
const HostOperations& host_operations();

// The title the busy guard puts before its refusal: the title of the key's row, as the
// user knows the command ("kill_dc" gives "Kill DC", "export_regions" "Export Regions");
// a key with no row reads as itself with blanks for underscores, its first letter upper
// case and the rest lower case.
QString busy_title(const QString& key);

// Runs `key` on the node: activates it, asks the busy guard and stops its playback
// (unless its row says unguarded: select_all and copy), then hands it to its host
// operation in `operations`, else to the card opener when its row has a card. A missing
// or still-loading node does nothing; a key with no row logs WARN
// "Unknown edit command: {key}" after that preamble.
void apply_edit(CommandHost& host, int node_id, const QString& key,
                const HostOperations& operations = host_operations());

// `key` on the active node, when there is one; the edit row is refreshed in every case.
void on_edit_command(CommandHost& host, const QString& key);
// The edit row's buttons: the undo and redo pseudo-keys go to undo and redo, every other
// key to on_edit_command; the edit row is refreshed afterwards.
void on_edit_action(CommandHost& host, const QString& key);

// One step back (or forward) on the active document's undo stack, logging
// "Undo: {label}" ("Redo: {label}"). Nothing to undo, or no loaded active document:
// nothing at all. The busy guard ("Undo", "Redo") refuses first; playback of the
// document stops before the step.
void undo_active(CommandHost& host);
void redo_active(CommandHost& host);

// Which edit-row buttons are enabled for the active document `doc` (null when no node is
// active or it still loads); `busy` while a modal job runs or `doc` is still scanned.
// The buttons are undo, redo and the rows with an edit-row rule.
std::map<QString, bool> edit_row_state(const WaveDocument* doc, bool busy, bool clipboard_has_data);

}  // namespace pellisar
