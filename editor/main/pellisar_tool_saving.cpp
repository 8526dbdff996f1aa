// Saving documents: the streamed write in a modal job, Save, Save As with its dialog,
// saving every unsaved document, Save All and the Save key.
#include <QDir>
#include <QFileInfo>

#include <any>
#include <memory>
#include <set>

#include "app/app_context.h"
#include "app_constants/app_constants.h"
#include "canvas/wave_canvas.h"
#include "commands/find_loop.h"
#include "helpers_app/path_text.h"
#include "helpers_app/save_file_dialog.h"
#include "main/modal_job_runner.h"
#include "main/focus_mode.h"
#include "main/node_registry.h"
#include "main/pellisar_tool.h"
#include "nodes/save_document.h"
#include "nodes_ui/wave_node_item.h"
#include "settings/settings_keys.h"

namespace pellisar {
namespace {

const QString SAVING_TITLE = QStringLiteral("Saving");

QString file_name_of(const QString& path) { return QFileInfo(path).fileName(); }

}  // namespace

bool PellisarTool::_write_document(const WaveDocumentPtr& doc, const QString& path, bool dither) {
    const std::filesystem::path target = to_fs_path(path);
    // The job holds the document: it stays readable whatever the GUI does meanwhile.
    JobWorkFn work = [doc, target, dither](const CancelToken& token, const JobProgressFn& progress) -> std::any {
        SaveOptions options;
        options.token = &token;
        options.progress = progress;
        options.dither = dither;
        save_document(*doc, target, options);
        return {};
    };
    // The writer checks the token right before the file replaces its target; a Cancel
    // pressed after that check cannot take the file back, so the save counts as done.
    return _jobs
        ->run_modal_job(SAVING_TITLE, file_name_of(path) + QStringLiteral("…"), std::move(work),
                        ModalJobRunner::LateResult::kept)
        .ok;
}

bool PellisarTool::_save_node_to(int node_id, const QString& path) {
    const WaveDocumentPtr doc = _registry->document_of(node_id);
    if (!doc) return false;
    if (_refuse_while_job_runs()) return false;
    if (refuse_save_during_loop_preview(command_host(), *doc)) return false;
    const bool dither = save_needs_dither(*doc);
    if (!_write_document(doc, path, dither)) return false;

    const QString name = file_name_of(path);
    doc->set_path(to_fs_path(path));
    // The record is looked up again: the job's event loop ran while the file was written.
    NodeRecord* record = _registry->find(node_id);
    const bool still_open = record && record->doc == doc;
    if (still_open) {
        _registry->hold_file(node_id, path);
        record->label = name;
    }
    doc->mark_saved();
    if (still_open) record->item->refresh_header();
    _refresh_file_bar();
    _add_recent_audio_dir(path);
    _session->_add_recent_audio(path);
    _context.log(QStringLiteral("Saved ") + name + (dither ? QStringLiteral(" (dithered)") : QString()));
    return true;
}

void PellisarTool::_add_recent_audio_dir(const QString& path) {
    const QString folder = QFileInfo(path).path();
    if (folder.isEmpty() || folder == QLatin1String(".")) return;
    _context.set_setting(SETTING_LAST_SAVE_DIR, folder.toStdString());
}

bool PellisarTool::_save_node(int node_id) {
    const NodeRecord* found = _registry->find(node_id);
    if (!found || !found->doc) return false;
    if (found->doc->is_untitled() || found->path.isEmpty()) return _save_node_as(node_id);
    return _save_node_to(node_id, found->path);
}

bool PellisarTool::_save_node_as(int node_id) {
    const NodeRecord* found = _registry->find(node_id);
    if (!found || !found->doc) return false;
    // No dialog is opened for a save that could not start.
    if (_refuse_while_job_runs()) return false;
    QString start = found->path;
    if (start.isEmpty()) start = QString::fromStdString(_context.get_setting(SETTING_LAST_SAVE_DIR, "").get<std::string>());
    if (start.isEmpty()) start = to_qstring(_context.app_documents_dir);
    const std::optional<QString> chosen =
        choose_save_path(window(), QStringLiteral("Save Audio As"), QString::fromLatin1(AUDIO_SAVE_FILTER), start,
                         QString::fromLatin1(AUDIO_SAVE_EXT));
    if (!chosen) return false;
    _add_recent_audio_dir(*chosen);
    return _save_node_to(node_id, *chosen);
}

bool PellisarTool::_save_all_unsaved_documents() {
    // Ids, not records: dialogs and jobs run event loops, and records may go meanwhile.
    std::vector<int> ids;
    for (const NodeRecord* record : _registry->_unsaved_documents()) ids.push_back(record->node_id);
    for (int node_id : ids) {
        const WaveDocumentPtr doc = _registry->document_of(node_id);
        if (!doc || !doc->needs_save()) continue;
        if (!_save_node(node_id)) return false;
    }
    return true;
}

bool PellisarTool::_save_all() {
    if (_refuse_while_job_runs()) return false;
    if (!_save_all_unsaved_documents()) return false;
    if (_session->layout_dirty() || _session->current_project_path()) return _save_project();
    _context.log(std::string("Save All: nothing else to save."));
    return true;
}

void PellisarTool::_save_shortcut() {
    if (_refuse_while_job_runs()) return;
    // In Focus mode the canvas and its selection are hidden: the key saves the node shown.
    std::vector<int> selected;
    if (!_focus->focus_mode()) {
        for (const WaveNodeItem* item : _canvas->selected_nodes()) selected.push_back(item->node_id);
    }
    if (!selected.empty()) {
        for (int node_id : selected) _save_node(node_id);
        return;
    }
    if (const std::optional<int> active = _registry->active_node_id()) {
        if (_registry->document_of(*active)) {
            _save_node(*active);
            return;
        }
    }
    _save_project();
}

}  // namespace pellisar
