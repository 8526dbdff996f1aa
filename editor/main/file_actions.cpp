/*
 * Turns a File menu key or the Save key into a call on the flow that does the work. Menu keys are
 * looked up in a table of callbacks, while the Save key picks its target from the selection, the
 * active node and the project, in that order. Save All, the Save key and Close All ask the busy
 * guard here before they touch anything; the other entries go straight to their flow or card.
 */
#include "main/file_actions.h"

#include <QPointer>

#include <functional>
#include <map>
#include <utility>
#include <vector>

#include "app/app_context.h"
#include "app_constants/app_constants.h"
#include "canvas/wave_canvas.h"
#include "commands/process_card_entry.h"
#include "commands/process_operations.h"
#include "commands/export_regions_command.h"
#include "main/audio_saving.h"
#include "main/busy_guard.h"
#include "main/focus_mode.h"
#include "main/node_flows.h"
#include "main/node_registry.h"
#include "main/project_flows.h"
#include "main/project_session.h"
#include "nodes_ui/wave_node_item.h"
#include "process_ui/declarations/level_catalogue.h"
#include "process_ui/declarations/new_audio_format.h"

namespace pellisar {

FileActions::FileActions(Parts parts, QObject* parent) : QObject(parent), _parts(std::move(parts)) {}

// The New Audio File card: no document, an empty scope line; Create makes the node.
void FileActions::_new_audio_dialog(QPointF scene_pos) {
    // The card's callback may run after this object is gone, so it holds a weak pointer and then
    // creates nothing. The scene position is copied, which places the node where the card was
    // asked for.
    QPointer<FileActions> actions(this);
    _show_process_dialog(
        _parts.commands, NEW_AUDIO_SPEC, nullptr, 0, 0,
        [actions, scene_pos](const ProcessValues& values) {
            if (actions) actions->_parts.nodes._create_blank_node(values, scene_pos);
        },
        {}, QString());
}

bool FileActions::_save_all() {
    if (_parts.busy.refuse_while_job_runs()) return false;
    // Documents go before the project, and a false result here ends the whole action with the
    // project unsaved.
    if (!_parts.saving._save_all_unsaved_documents()) return false;
    // A project that already has a file is saved even when its layout is unchanged, so the message
    // below appears only for an unchanged layout without a file.
    if (_parts.session.layout_dirty() || _parts.session.current_project_path()) return _parts.projects._save_project();
    _parts.context.log(std::string("Save All: nothing else to save."));
    return true;
}

void FileActions::_save_shortcut() {
    if (_parts.busy.refuse_while_job_runs()) return;
    // In Focus mode the canvas and its selection are hidden: the key saves the node shown.
    std::vector<int> selected;
    if (!_parts.focus.focus_mode()) {
        // The ids are collected before the first save, so the loop below does not depend on the
        // canvas selection or the node windows staying as they are.
        for (const WaveNodeItem* item : _parts.canvas.selected_nodes()) selected.push_back(item->node_id);
    }
    if (!selected.empty()) {
        for (int node_id : selected) _parts.saving._save_node(node_id);
        return;
    }
    if (const std::optional<int> active = _parts.registry.active_node_id()) {
        // An active node whose document is not loaded has nothing to save, so the key falls
        // through to the project.
        if (_parts.registry.document_of(*active)) {
            _parts.saving._save_node(*active);
            return;
        }
    }
    _parts.projects._save_project();
}

void FileActions::_on_file_action(const QString& action, const QString& payload) {
    // The table is built anew for each call so that its callbacks can carry this call's payload,
    // which only the two recent-file entries use. Building it runs none of them.
    const std::map<QString, std::function<void()>> table = {
        {QStringLiteral("new_project"), [this] { _parts.projects._new_project(); }},
        {QStringLiteral("open_project"), [this] { _parts.projects._open_project_dialog(); }},
        {QStringLiteral("open_recent_project"), [this, payload] { _parts.projects._open_recent_project(payload); }},
        {QStringLiteral("save_project"), [this] { _parts.projects._save_project(); }},
        {QStringLiteral("save_project_as"), [this] { _parts.projects._save_as_project(); }},
        {QStringLiteral("new_audio"), [this] { _new_audio_dialog(_parts.canvas.last_click_pos()); }},
        {QStringLiteral("open_audio"), [this] { _parts.nodes._open_audio_dialog(); }},
        {QStringLiteral("export_regions"),
         [this] { _export_regions_dialog(_parts.commands, _parts.registry.active_node_id()); }},
        {QStringLiteral("open_recent_audio"),
         [this, payload] { _parts.projects._open_recent_audio_at_last_click(payload); }},
        {QStringLiteral("save_all"), [this] { _save_all(); }},
        {QStringLiteral("close_all"),
         [this] {
             if (_parts.busy.refuse_while_job_runs()) return;
             // Closing happens only inside the callback, so it waits for the question about
             // unsaved documents to be settled. The project is left out of that question, and
             // Focus mode is switched off once the nodes are closed.
             _parts.projects._confirm_unsaved_then(
                 [this] {
                     _parts.nodes._close_all_nodes();
                     _parts.focus.set_focus_mode(false);
                 },
                 {}, /*include_project=*/false);
         }},
    };
    const auto found = table.find(action);
    if (found == table.end()) {
        _parts.context.log(QStringLiteral("Unknown file action: ") + action, QString::fromLatin1(LOG_LEVEL_WARN));
        return;
    }
    found->second();
}

}  // namespace pellisar
