#pragma once
// What the editing commands need of the editor that runs them: services only (nodes, the
// busy guard, playback, modal jobs, the undo stacks, the log, the settings, the clipboard,
// questions, re-opening a file). The editor implements this interface, so nothing under
// processes/ includes the editor. Every applier follows one template:
// _find_node, _block_if_busy, store the values, validate, _stop_if_playing_doc, plan
// (directly or in _run_modal_job), _push_edit, _enforce_scratch_cap, one _log line.
// GUI thread only, like the editor itself.

#include <any>
#include <filesystem>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <QString>
#include <QWidget>
#include <nlohmann/json.hpp>

#include "common/block.h"
#include "common/cancel_token.h"
#include "nodes/edit_stack.h"
#include "nodes/frame_range.h"
#include "nodes/plan_support/plan_types.h"
#include "nodes/wave_document.h"
#include "sample_store/file_reads.h"

namespace pellisar {

class AudioClipboard;

// Where a card opens: the window its overlay covers, the view it blurs (may be null),
// the folder of the user's presets (created when missing), and the user folder, where
// a card's file dialogs start when nothing was chosen before.
struct CardPlace {
    QWidget* parent = nullptr;
    QWidget* blur_target = nullptr;
    std::filesystem::path presets_root;
    std::filesystem::path user_folder;
};

// One open node as a command sees it.
struct CommandNode {
    int node_id = 0;
    WaveDocumentPtr doc;             // never null: a node still loading is not handed out
    QString label;                   // the file name the log lines use
    int64_t noise_profile_frames = 0;  // frames of the captured noise profile; 0: none captured
    std::shared_ptr<const Block> noise_profile = {};  // that profile (channels × frames); null: none
};

// The services the editor offers the commands. Nothing here belongs to one process: the
// processes are free functions and table rows that take the host.
class CommandHost {
public:
    // The work of a modal job, called on the job pool's thread with the job's token and a
    // progress callable (0 to 1). It reads documents, checks the token at its chunk
    // boundaries (raising Cancelled) and returns one result; it touches no widget.
    using JobWork = std::function<std::any(const CancelToken& token, const PlanProgress& progress)>;

    // How a modal job ended: ok with its result, or not ok with the reason "busy" (another
    // job runs: nothing was started or logged), "cancelled", or the failure's text.
    struct JobOutcome {
        bool ok = false;
        std::any result;
        std::string reason;
    };

    virtual ~CommandHost() = default;

    // The node with this id when it exists and its document has loaded; nothing when it
    // was closed or is still loading (the command then returns without a word).
    virtual std::optional<CommandNode> _find_node(int node_id) const = 0;
    // The node keeps `profile` (channels × frames) as its captured noise profile, in place
    // of any earlier one; nothing when the node is gone.
    virtual void _set_noise_profile(int node_id, std::shared_ptr<const Block> profile) = 0;
    // The active node's id; nothing when no node is active.
    virtual std::optional<int> active_node_id() const = 0;
    // Makes the node active (a no-op when it already is or is gone).
    virtual void _activate_node(int node_id) = 0;
    // How the node's window words times and durations ("time", "samples", …); empty when
    // the node is gone.
    virtual QString _time_mode(int node_id) const = 0;

    // True when the command must refuse: silently while a modal job runs; with INFO
    // "{what}: still scanning this file — try again when the overview is ready." while the
    // node's file is still being scanned. `what` is the command's title as the user knows it.
    // Refusing changes nothing but the log, so asking is const.
    virtual bool _block_if_busy(int node_id, const QString& what) const = 0;
    // Whether a modal job runs now.
    virtual bool _job_running() const = 0;
    // Whether the editor snaps to zero crossings now (the toolbar's snap switch).
    virtual bool _snapping_zero_crossings() const = 0;
    // The object whose end bounds the calls a command defers to a later turn of the event
    // loop (their timers' context): the editor itself, so a deferred call never runs once
    // the editor, and this host with it, is gone.
    virtual QObject* _lifetime() const = 0;

    // Before `doc` changes: ends a take recording onto it and, when it is the document
    // playing, stops playback with INFO "Playback stopped for the edit.". Else nothing.
    virtual void _stop_if_playing_doc(const WaveDocument& doc) = 0;

    // Runs `work` behind the modal overlay titled `title` with `message` and returns when
    // it ended; the GUI keeps running meanwhile (a nested event loop). The runner logs the
    // cancellation and failure lines itself; a result arriving after Cancel counts as a
    // cancellation. The caller logs its own outcome on success. Callers that know the
    // result's type use run_modal_job below.
    virtual JobOutcome _run_modal_job(const QString& title, const QString& message, JobWork work) = 0;
    // True when the job `title`, which needs what `reads` held when their files were
    // opened, must not start because a file read holds other bytes now: the host has
    // logged one WARN naming the file and saying to close it and open it again. A file
    // whose times alone moved is compared first (behind a modal card) and goes on.
    virtual bool _refuse_changed_files(const QString& title, const FileReads& reads) = 0;

    // Pushes `edit` on `doc`'s undo stack (applying it); the document's listeners redraw
    // the views. A failing apply records nothing and propagates.
    virtual void _push_edit(WaveDocument& doc, EditCommandPtr edit) = 0;
    // After an edit that may have written audio: keeps `doc`'s scratch under its cap,
    // logging the undo steps it dropped and what it reclaimed, and brings the edit row
    // up to date with the steps left.
    virtual void _enforce_scratch_cap(WaveDocument& doc) = 0;
    // Recomputes which edit buttons are enabled (after anything that changes the answer).
    virtual void _refresh_edit_actions() = 0;

    // The application's log: level "INFO", "WARN" or "ERROR".
    virtual void _log(const QString& message, const QString& level = QStringLiteral("INFO")) const = 0;
    // The settings store: the stored value of `key`, or `fallback`; and setting one.
    virtual nlohmann::ordered_json _get_setting(const std::string& key,
                                                const nlohmann::ordered_json& fallback) const = 0;
    virtual void _set_setting(const std::string& key, const nlohmann::ordered_json& value) = 0;

    // The application's one audio clipboard.
    virtual AudioClipboard& _audio_clipboard() = 0;

    // The node window's Select All: the whole file on every channel, reported by the
    // waveform as a drag would report it.
    virtual void _select_all_in_view(int node_id) = 0;
    // The node window's waveform selects exactly loop `index` of its document (a no-op
    // for a stale node or index).
    virtual void _select_loop_in_view(int node_id, int index) = 0;
    // An overlay question titled `title` with `message`, Cancel and Continue; Continue
    // calls `on_continue` (Cancel or Escape: nothing).
    virtual void _ask_to_continue(const QString& title, const QString& message, std::function<void()> on_continue) = 0;

    // Where cards and their questions open now (the view on screen is blurred).
    virtual CardPlace _card_place() const = 0;
    // The node window shows its document's format again (after a conversion).
    virtual void _refresh_header(int node_id) = 0;

    // Opens the node's file from disk again in place of its document (after something
    // rewrote the file behind it): the same node, in its place, with the visible range
    // it had. Returns the id of the node that now shows the file; nothing when the node
    // is gone or has no file on disk, or when the file no longer opens (logged as
    // "Could not re-open {file name}: {error}", and the node removed).
    virtual std::optional<int> _reopen_from_disk(int node_id) = 0;
};

// How a typed modal job ended: its result when it succeeded, else the runner's reason
// ("busy", "cancelled" or the failure's text).
template <class T>
struct TypedJobOutcome {
    std::optional<T> result;
    std::string reason;

    bool ok() const { return result.has_value(); }
};

// Runs `work` (the token and progress as for JobWork, returning a T) as the host's
// modal job, once the files it reads (`reads`: what the documents it reads view of
// files, file_reads) are known to hold what they held when opened; else nothing starts
// and the reason is "changed on disk". A job that succeeded without a T (it cannot,
// short of a fault) counts as failed with the reason "no result".
template <class T, class Work>
TypedJobOutcome<T> run_modal_job(CommandHost& host, const QString& title, const QString& message,
                                 const FileReads& reads, Work work) {
    if (host._refuse_changed_files(title, reads)) return {std::nullopt, "changed on disk"};
    CommandHost::JobOutcome outcome = host._run_modal_job(
        title, message, [work = std::move(work)](const CancelToken& token, const PlanProgress& progress) -> std::any {
            return std::any(T(work(token, progress)));
        });
    if (!outcome.ok) return {std::nullopt, std::move(outcome.reason)};
    if (T* result = std::any_cast<T>(&outcome.result)) return {std::move(*result), {}};
    return {std::nullopt, "no result"};
}

// The range a command acts on: the document's selection when it is not empty, else the
// whole file ([0, 0) for an empty one). Fixed when the command is given.
inline FrameRange _edit_range(const WaveDocument& doc) {
    const FrameRange selection = doc.selection();
    if (selection.end > selection.start) return selection;
    return {0, doc.frames()};
}

}  // namespace pellisar
