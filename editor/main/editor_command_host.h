#pragma once
// The editor as the editing commands' host: the services of CommandHost answered from
// the editor's node registry, transport and recorder, scans, project session, modal job
// runner, busy guard, log, settings and clipboard. Owned by the editor (tests reach it
// through the editor's probe); what belongs to the editor's other objects (the edit row, the
// overlays' blur, the snap, removing a node and a load's end) it asks through the Hooks
// the editor's wiring fills. GUI thread only.

#include <functional>

#include <QString>

#include "commands/command_host.h"
#include "common/log_fn.h"
#include "nodes/wave_document.h"

class QWidget;

namespace pellisar {

class AppContext;
class AudioClipboard;
class BusyGuard;
class ModalJobRunner;
class NodeRegistry;
class ProjectSession;
class ScanScheduler;
class ScratchCap;
class Transport;

class EditorCommandHost : public CommandHost {
public:
    // The editor's objects the host answers from. `editor` is the editor widget: the
    // commands' lifetime, and the window their overlays and cards open over.
    struct Parts {
        QWidget& editor;
        NodeRegistry& registry;
        Transport& transport;
        ScanScheduler& scans;
        ProjectSession& session;
        ModalJobRunner& jobs;
        const BusyGuard& busy_guard;
        const ScratchCap& scratch_cap;
        // The log the re-opened documents' file stores report to.
        LogFn file_log;
    };
    struct Hooks {
        std::function<void()> refresh_edit_actions;
        std::function<QWidget*()> blur_target;
        std::function<bool()> snapping_zero_crossings;
        // A node whose file no longer opens: removed as a failed load is, Focus mode's
        // step included.
        std::function<void(int node_id)> remove_node;
        std::function<void(int node_id, WaveDocumentPtr doc, const QString& error)> load_finished;
    };

    EditorCommandHost(Parts parts, AppContext& context, AudioClipboard& clipboard);
    void set_hooks(Hooks hooks) { _hooks = std::move(hooks); }

    std::optional<CommandNode> _find_node(int node_id) const override;
    void _set_noise_profile(int node_id, std::shared_ptr<const Block> profile) override;
    std::optional<int> active_node_id() const override;
    void _activate_node(int node_id) override;
    QString _time_mode(int node_id) const override;
    bool _block_if_busy(int node_id, const QString& what) const override;
    bool _job_running() const override;
    bool _snapping_zero_crossings() const override;
    QObject* _lifetime() const override;
    void _stop_if_playing_doc(const WaveDocument& doc) override;
    JobOutcome _run_modal_job(const QString& title, const QString& message, JobWork work) override;
    bool _refuse_changed_files(const QString& title, const FileReads& reads) override;
    void _push_edit(WaveDocument& doc, EditCommandPtr edit) override;
    void _enforce_scratch_cap(WaveDocument& doc) override;
    void _refresh_edit_actions() override;
    void _log(const QString& message, const QString& level = QStringLiteral("INFO")) const override;
    nlohmann::ordered_json _get_setting(const std::string& key, const nlohmann::ordered_json& fallback) const override;
    void _set_setting(const std::string& key, const nlohmann::ordered_json& value) override;
    AudioClipboard& _audio_clipboard() override;
    void _select_all_in_view(int node_id) override;
    void _select_loop_in_view(int node_id, int index) override;
    void _ask_to_continue(const QString& title, const QString& message, std::function<void()> on_continue) override;
    CardPlace _card_place() const override;
    void _refresh_header(int node_id) override;
    // The node is closed without a question (its document is about to be replaced by the
    // file's new content) and the file opened again where its window stood.
    std::optional<int> _reopen_from_disk(int node_id) override;

private:
    Parts _parts;
    Hooks _hooks;
    AppContext& _context;
    AudioClipboard& _clipboard;
};

}  // namespace pellisar
