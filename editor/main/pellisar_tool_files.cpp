// New documents and the File menu: the blank node behind New Audio File, the table of
// the menu's File actions, Save All and the Save key.
#include <QPointer>
#include <QString>

#include <functional>
#include <map>
#include <set>

#include "app/app_context.h"
#include "app_constants/app_constants.h"
#include "canvas/wave_canvas.h"
#include "commands/process_card_entry.h"
#include "commands/process_operations.h"
#include "export_regions/export_regions_command.h"
#include "main/audio_saving.h"
#include "main/busy_guard.h"
#include "main/focus_mode.h"
#include "main/node_flows.h"
#include "main/node_registry.h"
#include "main/project_flows.h"
#include "main/pellisar_tool.h"
#include "nodes_ui/wave_node_item.h"
#include "process_ui/declarations/level_catalogue.h"

namespace pellisar {

// The New Audio File card comes with the process cards; until then Create is pressed at
// once with the card's defaults.
// The New Audio File card: no document, an empty scope line; Create makes the node.
void PellisarTool::_new_audio_dialog(QPointF scene_pos) {
    QPointer<PellisarTool> editor(this);
    _show_process_dialog(command_host(), NEW_AUDIO_SPEC, nullptr, 0, 0,
                         [editor, scene_pos](const ProcessValues& values) {
                             if (editor) editor->nodes()._create_blank_node(values, scene_pos);
                         },
                         {}, QString());
}

bool PellisarTool::_save_all() {
    if (_busy_guard->refuse_while_job_runs()) return false;
    if (!_saving->_save_all_unsaved_documents()) return false;
    if (_session->layout_dirty() || _session->current_project_path()) return _projects->_save_project();
    _context.log(std::string("Save All: nothing else to save."));
    return true;
}

void PellisarTool::_save_shortcut() {
    if (_busy_guard->refuse_while_job_runs()) return;
    // In Focus mode the canvas and its selection are hidden: the key saves the node shown.
    std::vector<int> selected;
    if (!_focus->focus_mode()) {
        for (const WaveNodeItem* item : _canvas->selected_nodes()) selected.push_back(item->node_id);
    }
    if (!selected.empty()) {
        for (int node_id : selected) _saving->_save_node(node_id);
        return;
    }
    if (const std::optional<int> active = _registry->active_node_id()) {
        if (_registry->document_of(*active)) {
            _saving->_save_node(*active);
            return;
        }
    }
    _projects->_save_project();
}

void PellisarTool::_on_file_action(const QString& action, const QString& payload) {
    const std::map<QString, std::function<void()>> table = {
        {QStringLiteral("new_project"), [this] { _projects->_new_project(); }},
        {QStringLiteral("open_project"), [this] { _projects->_open_project_dialog(); }},
        {QStringLiteral("open_recent_project"), [this, payload] { _projects->_open_recent_project(payload); }},
        {QStringLiteral("save_project"), [this] { _projects->_save_project(); }},
        {QStringLiteral("save_project_as"), [this] { _projects->_save_as_project(); }},
        {QStringLiteral("new_audio"), [this] { _new_audio_dialog(_canvas->last_click_pos()); }},
        {QStringLiteral("open_audio"), [this] { _nodes->_open_audio_dialog(); }},
        {QStringLiteral("export_regions"), [this] { _export_regions_dialog(command_host(), _registry->active_node_id()); }},
        {QStringLiteral("open_recent_audio"), [this, payload] { _projects->_open_recent_audio_at_last_click(payload); }},
        {QStringLiteral("save_all"), [this] { _save_all(); }},
        {QStringLiteral("close_all"),
         [this] {
             if (_busy_guard->refuse_while_job_runs()) return;
             _projects->_confirm_unsaved_then(
                 [this] {
                     _nodes->_close_all_nodes();
                     _focus->set_focus_mode(false);
                 },
                 {}, /*include_project=*/false);
         }},
    };
    const auto found = table.find(action);
    if (found == table.end()) {
        _context.log(QStringLiteral("Unknown file action: ") + action, QString::fromLatin1(LOG_LEVEL_WARN));
        return;
    }
    found->second();
}

}  // namespace pellisar
