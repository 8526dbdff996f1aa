/*
 * Hands the edit keys, undo and redo to the command functions together with the shared host, and
 * works out the edit row's state from the active document, the busy state and the clipboard. The
 * listener put on a document leads back to that same calculation, so an event from a document in
 * the background refreshes the row for the active node, not for the sender.
 */
#include "main/edit_front_doors.h"

#include <QPointer>

#include <optional>

#include "app_constants/services_constants.h"
#include "commands/edit_dispatch.h"
#include "main/modal_job_runner.h"
#include "main/node_registry.h"
#include "main/scan_scheduler.h"
#include "nodes/clipboard.h"
#include "toolbar/main_toolbar.h"

namespace pellisar {

EditFrontDoors::EditFrontDoors(CommandHost& host, NodeRegistry& registry, ScanScheduler& scans, ModalJobRunner& jobs,
                               MainToolbar& toolbar, const AudioClipboard& clipboard, QObject* parent)
    : QObject(parent),
      _host(host),
      _registry(registry),
      _scans(scans),
      _jobs(jobs),
      _toolbar(&toolbar),
      _clipboard(clipboard) {}

void EditFrontDoors::_apply_edit(int node_id, const QString& key) { apply_edit(_host, node_id, key); }
void EditFrontDoors::_on_edit_command(const QString& key) { on_edit_command(_host, key); }
void EditFrontDoors::_on_edit_action(const QString& key) { on_edit_action(_host, key); }
void EditFrontDoors::undo() { undo_active(_host); }
void EditFrontDoors::redo() { redo_active(_host); }

void EditFrontDoors::_refresh_edit_actions() {
    // The pointer clears itself when the toolbar is destroyed, and a document event may still
    // arrive between then and this object's own end.
    if (!_toolbar) return;
    const WaveDocumentPtr doc = _registry.active_document();
    const std::optional<int> active = _registry.active_node_id();
    // A modal job makes the row busy whichever node is active. A scan counts only for the active
    // node once its document is loaded: with node 3 active, a scan of node 7 changes nothing here.
    const bool busy = _jobs.job_running() || (doc && active && _scans._is_scanning(*active));
    _toolbar->set_edit_actions_enabled(edit_row_state(doc.get(), busy, _clipboard.has_data()));
}

void EditFrontDoors::_on_doc_event_for_actions(std::string_view event, const EventValues& /*values*/) {
    if (event == EV_DIRTY) emit dirty_changed();
    if (event == EV_SELECTION || event == EV_DATA || event == EV_DIRTY) _refresh_edit_actions();
}

// The document may outlive the editor (a running job keeps it), so the listener holds
// this object weakly.
void EditFrontDoors::_listen_for_actions(WaveDocument& doc) {
    QPointer<EditFrontDoors> doors(this);
    doc.add_listener([doors](std::string_view event, const EventValues& values) {
        if (doors) doors->_on_doc_event_for_actions(event, values);
    });
}

}  // namespace pellisar
