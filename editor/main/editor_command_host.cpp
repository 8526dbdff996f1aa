/*
 * Answers the editing commands' requests by looking the node up in the registry and passing the
 * work to the editor object that does it, or to a hook. Lookups accept ids that are unknown or
 * still loading and give back an empty result or do nothing, so a command can hold an id across a
 * node's removal. Edits and cap enforcement both end by refreshing the edit row. Re-opening a file
 * is the one long sequence: it takes the old document out of use step by step, then joins the path
 * of a finished load.
 */
#include "main/editor_command_host.h"

#include <QWidget>

#include <utility>

#include "app/app_context.h"
#include "app_constants/identity_constants.h"
#include "app_constants/services_constants.h"
#include "helpers_app/path_text.h"
#include "main/busy_guard.h"
#include "main/modal_job_runner.h"
#include "main/project_session.h"
#include "main/scan_scheduler.h"
#include "main/node_registry.h"
#include "main/recorder.h"
#include "main/scratch_cap.h"
#include "main/transport.h"
#include "nodes/clipboard.h"
#include "nodes/open_document.h"
#include "nodes_ui/wave_node_item.h"
#include "overlay_ui/overlay_prompt.h"
#include "waveform/waveform_item.h"

namespace pellisar {

// The hooks are still empty here and must be filled through set_hooks before a command runs:
// calling an empty std::function throws std::bad_function_call.
EditorCommandHost::EditorCommandHost(Parts parts, AppContext& context, AudioClipboard& clipboard)
    : _parts(std::move(parts)), _context(context), _clipboard(clipboard) {}

std::optional<CommandNode> EditorCommandHost::_find_node(int node_id) const {
    const NodeRecord* record = _parts.registry.find(node_id);
    // A node whose document has not loaded counts as not found, so a command that gets a
    // CommandNode can rely on its document being there.
    if (!record || !record->doc) return std::nullopt;
    return CommandNode{record->node_id, record->doc, record->label, record->noise_profile_frames,
                       record->noise_profile};
}

void EditorCommandHost::_set_noise_profile(int node_id, std::shared_ptr<const Block> profile) {
    NodeRecord* record = _parts.registry.find(node_id);
    if (!record) return;
    // The frame count is read before the move on the next line, which leaves `profile` null; in
    // the other order the count would come out as 0. A null profile clears both fields.
    record->noise_profile_frames = profile ? profile->frames() : 0;
    record->noise_profile = std::move(profile);
}

std::optional<int> EditorCommandHost::active_node_id() const { return _parts.registry.active_node_id(); }

void EditorCommandHost::_activate_node(int node_id) { _parts.registry._activate_node(node_id); }

QString EditorCommandHost::_time_mode(int node_id) const {
    const WaveNodeItem* item = _parts.registry.item_of(node_id);
    // A node without a window yields a null string, which callers must be ready to receive in
    // place of a time unit.
    return item ? item->time_mode() : QString();
}

bool EditorCommandHost::_block_if_busy(int node_id, const QString& what) const {
    return _parts.busy_guard.block_if_busy(node_id, what);
}

bool EditorCommandHost::_job_running() const { return _parts.jobs.job_running(); }

bool EditorCommandHost::_snapping_zero_crossings() const { return _hooks.snapping_zero_crossings(); }

QObject* EditorCommandHost::_lifetime() const { return &_parts.editor; }

void EditorCommandHost::_stop_if_playing_doc(const WaveDocument& doc) { _parts.transport._stop_if_playing_doc(doc); }

CommandHost::JobOutcome EditorCommandHost::_run_modal_job(const QString& title, const QString& message,
                                                          JobWork work) {
    // The result is moved out of the local outcome instead of copied; only the reason is
    // converted, from QString to the UTF-8 std::string that the commands use.
    ModalJobOutcome outcome = _parts.jobs.run_modal_job(title, message, std::move(work));
    return {outcome.ok, std::move(outcome.result), outcome.reason.toStdString()};
}

bool EditorCommandHost::_refuse_changed_files(const QString& title, const FileReads& reads) {
    return _parts.jobs.refuse_changed_files(title, reads);
}

// The step's own events ("data", "selection") reach the edit row while it is applied,
// before the stack holds it, and "dirty" comes only when the state changes (not on a
// document already dirty with nothing to undo): the row is refreshed once it is held.
void EditorCommandHost::_push_edit(WaveDocument& doc, EditCommandPtr edit) {
    doc.edits().push(std::move(edit), doc);
    _hooks.refresh_edit_actions();
}

// Dropping steps for the cap sends no document event, so the edit row is told here.
void EditorCommandHost::_enforce_scratch_cap(WaveDocument& doc) {
    _parts.scratch_cap.enforce(doc, _context.log_fn());
    _hooks.refresh_edit_actions();
}

void EditorCommandHost::_refresh_edit_actions() { _hooks.refresh_edit_actions(); }

void EditorCommandHost::_log(const QString& message, const QString& level) const { _context.log(message, level); }

nlohmann::ordered_json EditorCommandHost::_get_setting(const std::string& key,
                                                       const nlohmann::ordered_json& fallback) const {
    return _context.get_setting(key, fallback);
}

void EditorCommandHost::_set_setting(const std::string& key, const nlohmann::ordered_json& value) {
    _context.set_setting(key, value);
}

AudioClipboard& EditorCommandHost::_audio_clipboard() { return _clipboard; }

void EditorCommandHost::_select_all_in_view(int node_id) {
    const WaveNodeItem* item = _parts.registry.item_of(node_id);
    if (!item) return;
    // A window can exist without a waveform, so both are checked and the request is dropped when
    // either is absent.
    if (WaveformItem* waveform = item->waveform()) waveform->select_all();
}

void EditorCommandHost::_select_loop_in_view(int node_id, int index) {
    const WaveNodeItem* item = _parts.registry.item_of(node_id);
    if (!item) return;
    if (WaveformItem* waveform = item->waveform()) waveform->select_loop(index);
}

void EditorCommandHost::_ask_to_continue(const QString& title, const QString& message,
                                         std::function<void()> on_continue) {
    auto* prompt = new OverlayPrompt(_parts.editor.window(), _hooks.blur_target());
    const std::vector<PromptButton> buttons = {
        {QStringLiteral("Cancel"), QStringLiteral("cancel"), QString::fromLatin1(OverlayPrompt::BUTTON_NEUTRAL)},
        {QStringLiteral("Continue"), QStringLiteral("go"), QString::fromLatin1(OverlayPrompt::BUTTON_PRIMARY)},
    };
    // Only the "go" role continues; Cancel, or whatever other role the prompt reports, runs
    // nothing. The callback owns the continuation, so it does not depend on the caller's copy, and
    // an empty continuation is accepted.
    prompt->show_prompt(title, message, buttons, [on_continue = std::move(on_continue)](const QString& role) {
        if (role == QLatin1String("go") && on_continue) on_continue();
    });
}

CardPlace EditorCommandHost::_card_place() const {
    return {_parts.editor.window(), _hooks.blur_target(), _context.user_dir(USER_DIR_PRESETS), _context.app_documents_dir};
}

void EditorCommandHost::_refresh_header(int node_id) {
    if (WaveNodeItem* item = _parts.registry.item_of(node_id)) item->refresh_header();
}

// The node keeps its window, its place, its size and its time unit: the document is
// detached, the file opened again as it now is on disk, and the new document attached
// with the visible range the old one had.
std::optional<int> EditorCommandHost::_reopen_from_disk(int node_id) {
    NodeRecord* found = _parts.registry.find(node_id);
    // These checks come before anything is stopped or detached, so a node with no file or no
    // window is left exactly as it was.
    if (!found || found->path.isEmpty() || !found->item) return std::nullopt;
    const QString path = found->path;
    Recorder& recorder = _parts.transport.recorder();
    // A take running into this node is ended first, while the record still has its document. Takes
    // into other nodes go on.
    if (recorder.recording_node_id() == node_id) recorder._end_take_as_stop();
    // Stays empty when the node had no loaded document; no range is then restored below.
    std::optional<FrameRange> view;
    if (found->doc) {
        // Playback is stopped and the view is read while the old document is still held; after the
        // reset below, neither could be done through the record.
        _parts.transport._stop_if_playing_doc(*found->doc);
        view = found->doc->view();
    }
    // The scan of the old content is cancelled before the new document arrives under the same node
    // id, and the window lets go of the old document before the record drops its reference.
    _parts.scans._cancel_scan(node_id);
    found->item->detach_document();
    found->doc.reset();
    WaveDocumentPtr doc;
    try {
        // Opening reports failure by throwing. The node has already lost its document by then and
        // cannot go back to it, so the handler logs the reason, removes the node and returns no
        // id.
        doc = open_document(path.toStdString(), _parts.file_log);
    } catch (const std::exception& exc) {
        _context.log(QStringLiteral("Could not re-open %1: %2").arg(file_name_text(path), QString::fromUtf8(exc.what())),
                     QString::fromLatin1(LOG_LEVEL_ERROR));
        _hooks.remove_node(node_id);
        return std::nullopt;
    }
    // The restore must be registered before load_finished runs, so that it is already waiting when
    // the load's end is handled. A view from frame 48000 to 96000 is stored as {"view": [48000,
    // 96000]}.
    if (view) {
        nlohmann::ordered_json restore = nlohmann::ordered_json::object();
        restore["view"] = nlohmann::ordered_json::array({view->start, view->end});
        _parts.session.set_pending_restore(node_id, restore);
    }
    _hooks.load_finished(node_id, doc, QString());
    return node_id;
}

}  // namespace pellisar
