// The editing commands' front doors on the editor: the dispatcher's, undo and redo, the
// edit row's enabling and the document listener that keeps it current. The commands
// reach the editor through the owned EditorCommandHost.
#include <QPointer>

#include "commands/edit_dispatch.h"
#include "main/editor_command_host.h"
#include "main/node_registry.h"
#include "main/pellisar_tool.h"
#include "main/scan_scheduler.h"
#include "nodes/clipboard.h"
#include "toolbar/main_toolbar.h"

namespace pellisar {

// ---- front doors ----
CommandHost& PellisarTool::command_host() { return *_command_host; }

void PellisarTool::_apply_edit(int node_id, const QString& key) { apply_edit(*_command_host, node_id, key); }
void PellisarTool::_on_edit_command(const QString& key) { on_edit_command(*_command_host, key); }
void PellisarTool::_on_edit_action(const QString& key) { on_edit_action(*_command_host, key); }
void PellisarTool::undo() { undo_active(*_command_host); }
void PellisarTool::redo() { redo_active(*_command_host); }

void PellisarTool::_refresh_edit_actions() {
    if (!_toolbar) return;
    const WaveDocumentPtr doc = _registry->active_document();
    const std::optional<int> active = _registry->active_node_id();
    const bool busy = _job_running() || (doc && active && _scans->_is_scanning(*active));
    _toolbar->set_edit_actions_enabled(edit_row_state(doc.get(), busy, _clipboard && _clipboard->has_data()));
}

void PellisarTool::_on_doc_event_for_actions(std::string_view event, const EventValues& /*values*/) {
    if (event == EV_DIRTY) _refresh_file_bar();
    if (event == EV_SELECTION || event == EV_DATA || event == EV_DIRTY) _refresh_edit_actions();
}

// The document may outlive the editor (a running job keeps it), so the
// listener holds the editor weakly.
void PellisarTool::_listen_for_actions(WaveDocument& doc) {
    QPointer<PellisarTool> editor(this);
    doc.add_listener([editor](std::string_view event, const EventValues& values) {
        if (editor) editor->_on_doc_event_for_actions(event, values);
    });
}

}  // namespace pellisar
