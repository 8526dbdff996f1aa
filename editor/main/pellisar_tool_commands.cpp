// The editor as the host of the editing commands: the dispatcher's front doors, undo and
// redo, the edit row's enabling and the document listener that keeps it current, and what
// the commands reach the editor for (nodes, modal jobs, the undo stacks, the log, the
// settings, the clipboard, Select All in the node window, the overlay question).
#include <QPointer>

#include "app/app_context.h"
#include "app_constants/services_constants.h"
#include "commands/edit_dispatch.h"
#include "main/modal_job_runner.h"
#include "main/pellisar_tool.h"
#include "nodes/clipboard.h"
#include "nodes_ui/wave_node_item.h"
#include "overlay_ui/overlay_prompt.h"
#include "toolbar/main_toolbar.h"
#include "waveform/waveform_item.h"

namespace pellisar {

// ---- front doors ----
void PellisarTool::_apply_edit(int node_id, const QString& key) { apply_edit(*this, node_id, key); }
void PellisarTool::_on_edit_command(const QString& key) { on_edit_command(*this, key); }
void PellisarTool::_on_edit_action(const QString& key) { on_edit_action(*this, key); }
void PellisarTool::undo() { undo_active(*this); }
void PellisarTool::redo() { redo_active(*this); }

void PellisarTool::_refresh_edit_actions() {
    if (!_toolbar) return;
    const WaveDocumentPtr doc = active_document();
    const bool busy = _job_running() || (doc && _active_node_id && _is_scanning(*_active_node_id));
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

// ---- the host ----
std::optional<CommandNode> PellisarTool::_find_node(int node_id) const {
    const auto found = _nodes.find(node_id);
    if (found == _nodes.end() || !found->second.doc) return std::nullopt;
    const NodeRecord& record = found->second;
    return CommandNode{record.node_id, record.doc, record.label, record.item, record.noise_profile_frames};
}

CommandHost::JobOutcome PellisarTool::_run_modal_job(const QString& title, const QString& message, JobWork work) {
    ModalJobOutcome outcome = _jobs->run_modal_job(title, message, std::move(work));
    return {outcome.ok, std::move(outcome.result), outcome.reason.toStdString()};
}

void PellisarTool::_push_edit(WaveDocument& doc, EditCommandPtr edit) { doc.edits().push(std::move(edit), doc); }

void PellisarTool::_enforce_scratch_cap(WaveDocument& doc) { doc.enforce_scratch_cap(_context.log_fn()); }

void PellisarTool::_log(const QString& message, const QString& level) const { _context.log(message, level); }

nlohmann::ordered_json PellisarTool::_get_setting(const std::string& key,
                                                  const nlohmann::ordered_json& fallback) const {
    return _context.get_setting(key, fallback);
}

void PellisarTool::_set_setting(const std::string& key, const nlohmann::ordered_json& value) {
    _context.set_setting(key, value);
}

AudioClipboard& PellisarTool::_audio_clipboard() { return *_clipboard; }

void PellisarTool::_select_all_in_view(int node_id) {
    WaveNodeItem* item = _item_of(node_id);
    if (item && item->waveform()) item->waveform()->select_all();
}

void PellisarTool::_ask_to_continue(const QString& title, const QString& message, std::function<void()> on_continue) {
    auto* prompt = new OverlayPrompt(window(), _blur_target());
    const std::vector<PromptButton> buttons = {
        {QStringLiteral("Cancel"), QStringLiteral("cancel"), QString::fromLatin1(OverlayPrompt::BUTTON_NEUTRAL)},
        {QStringLiteral("Continue"), QStringLiteral("go"), QString::fromLatin1(OverlayPrompt::BUTTON_PRIMARY)},
    };
    prompt->show_prompt(title, message, buttons, [on_continue = std::move(on_continue)](const QString& role) {
        if (role == QLatin1String("go") && on_continue) on_continue();
    });
}

// ---- waiting for their process cards and appliers ----
void PellisarTool::_prompt_gain(int /*node_id*/, int64_t /*a*/, int64_t /*b*/) {}
void PellisarTool::_prompt_normalize(int /*node_id*/, int64_t /*a*/, int64_t /*b*/) {}
void PellisarTool::_apply_kill_dc(int /*node_id*/, int64_t /*a*/, int64_t /*b*/) {}
void PellisarTool::_apply_kill_hiss(int /*node_id*/, int64_t /*a*/, int64_t /*b*/) {}
void PellisarTool::_apply_symmetrize(int /*node_id*/, int64_t /*a*/, int64_t /*b*/) {}
void PellisarTool::_prompt_find_loop(int /*node_id*/, int64_t /*a*/, int64_t /*b*/) {}
void PellisarTool::_prompt_convert(int /*node_id*/) {}
void PellisarTool::_show_trim_dialog(int /*node_id*/) {}
void PellisarTool::_convolution_dialog(int /*node_id*/) {}
void PellisarTool::_export_regions_dialog(int /*node_id*/) {}
void PellisarTool::_prompt_combine(int /*node_id*/, int64_t /*frame*/, std::vector<Segment> /*segments*/,
                                   int64_t /*sample_rate*/, int /*channels*/, const QString& /*origin*/) {}
void PellisarTool::_show_process_dialog(int /*node_id*/, const QString& /*key*/, int64_t /*a*/, int64_t /*b*/) {}

}  // namespace pellisar
