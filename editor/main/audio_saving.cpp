#include "main/audio_saving.h"

#include <QFileInfo>
#include <QWidget>

#include <any>
#include <memory>

#include "app/app_context.h"
#include "app_constants/app_constants.h"
#include "commands/find_loop.h"
#include "helpers_app/path_text.h"
#include "helpers_app/save_file_dialog.h"
#include "main/busy_guard.h"
#include "main/modal_job_runner.h"
#include "main/node_registry.h"
#include "main/project_session.h"
#include "nodes/save_document.h"
#include "nodes_ui/wave_node_item.h"
#include "settings/settings_keys.h"

namespace pellisar {
namespace {

const QString SAVING_TITLE = QStringLiteral("Saving");

}  // namespace

AudioSaving::AudioSaving(AppContext& context, QWidget& host, NodeRegistry& registry, ProjectSession& session,
                         ModalJobRunner& jobs, const BusyGuard& busy, const CommandHost& commands, QObject* parent)
    : QObject(parent),
      _context(context),
      _host(host),
      _registry(registry),
      _session(session),
      _jobs(jobs),
      _busy(busy),
      _commands(commands) {}

bool AudioSaving::_write_document(const WaveDocumentPtr& doc, const QString& path, bool dither) {
    if (_jobs.refuse_changed_files(SAVING_TITLE, save_reads(*doc))) return false;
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
        .run_modal_job(SAVING_TITLE, file_name_text(path) + QStringLiteral("…"), std::move(work),
                       ModalJobRunner::LateResult::kept)
        .ok;
}

bool AudioSaving::_save_node_to(int node_id, const QString& path) {
    const WaveDocumentPtr doc = _registry.document_of(node_id);
    if (!doc) return false;
    if (_busy.refuse_while_job_runs()) return false;
    if (refuse_save_during_loop_preview(_commands, *doc)) return false;
    const bool dither = save_needs_dither(*doc);
    if (!_write_document(doc, path, dither)) return false;

    const QString name = file_name_text(path);
    doc->set_path(to_fs_path(path));
    // The record is looked up again: the job's event loop ran while the file was written.
    NodeRecord* record = _registry.find(node_id);
    const bool still_open = record && record->doc == doc;
    if (still_open) {
        _registry.hold_file(node_id, path);
        record->label = name;
    }
    doc->mark_saved();
    if (still_open) record->item->refresh_header();
    emit file_bar_changed();
    _add_recent_audio_dir(path);
    _session._add_recent_audio(path);
    _context.log(QStringLiteral("Saved ") + name + (dither ? QStringLiteral(" (dithered)") : QString()));
    return true;
}

void AudioSaving::_add_recent_audio_dir(const QString& path) {
    const QString folder = QFileInfo(path).path();
    if (folder.isEmpty() || folder == QLatin1String(".")) return;
    _context.set_setting(SETTING_LAST_SAVE_DIR, folder.toStdString());
}

bool AudioSaving::_save_node(int node_id) {
    const NodeRecord* found = _registry.find(node_id);
    if (!found || !found->doc) return false;
    if (found->doc->is_untitled() || found->path.isEmpty()) return _save_node_as(node_id);
    return _save_node_to(node_id, found->path);
}

bool AudioSaving::_save_node_as(int node_id) {
    const NodeRecord* found = _registry.find(node_id);
    if (!found || !found->doc) return false;
    // No dialog is opened for a save that could not start.
    if (_busy.refuse_while_job_runs()) return false;
    if (_jobs.refuse_changed_files(SAVING_TITLE, save_reads(*found->doc))) return false;
    // Looked up again: a compare of the files behind a card runs the event loop.
    found = _registry.find(node_id);
    if (!found || !found->doc) return false;
    QString start = found->path;
    if (start.isEmpty()) start = QString::fromStdString(_context.get_setting(SETTING_LAST_SAVE_DIR, "").get<std::string>());
    if (start.isEmpty()) start = to_qstring(_context.app_documents_dir);
    const std::optional<QString> chosen =
        choose_save_path(_host.window(), QStringLiteral("Save Audio As"), QString::fromLatin1(AUDIO_SAVE_FILTER), start,
                         QString::fromLatin1(AUDIO_SAVE_EXT));
    if (!chosen) return false;
    _add_recent_audio_dir(*chosen);
    return _save_node_to(node_id, *chosen);
}

bool AudioSaving::_save_all_unsaved_documents() {
    // Ids, not records: dialogs and jobs run event loops, and records may go meanwhile.
    std::vector<int> ids;
    for (const NodeRecord* record : _registry._unsaved_documents()) ids.push_back(record->node_id);
    for (int node_id : ids) {
        const WaveDocumentPtr doc = _registry.document_of(node_id);
        if (!doc || !doc->needs_save()) continue;
        if (!_save_node(node_id)) return false;
    }
    return true;
}

}  // namespace pellisar
