#pragma once
// Runs one work function on the job pool behind a modal overlay card (title, message,
// a progress bar of JOB_PROGRESS_STEPS steps with a note line under it, Cancel; Escape
// cancels too) while a nested
// event loop keeps the GUI running, and returns when the job has reported. The editor
// owns one runner and delegates its modal jobs to it. GUI thread only.
//
// Outcome: (true, result) on success; (false, "busy") when a job already runs (nothing
// started, nothing logged); (false, "cancelled") with INFO "{title}: cancelled.";
// (false, refusal) with WARN "{title} failed: {refusal}" when the work refused bad
// input or found no room (JobRefusal: a save onto a path that is not a regular file, a
// source file that holds other bytes than when it was opened, a full temporary folder);
// or (false, error)
// with ERROR "{title} failed: {first line}" and the whole text. A result
// that arrives after the user cancelled counts as cancelled, never as success, so a
// cancelled edit is not pushed; work whose effect stands once it has run (a file
// replaced on disk) asks for LateResult::kept, and its late result is a success.
//
// The runner is a child of its owner (the editor). When the owner is deleted during the
// wait (the window closing while the job runs), the runner goes with it and the wait ends
// there: the job is cancelled and runs on unheard, its card leaves the window, nothing is
// logged, and the outcome is (false, "cancelled"), made without touching the runner or
// the owner again; the caller, whose object is gone too, returns.

#include <QLabel>
#include <QObject>
#include <QPointer>
#include <QProgressBar>
#include <QString>

#include <any>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "common/cancel_token.h"
#include "common/log_fn.h"
#include "main/job_bridge.h"
#include "overlay_ui/overlay_prompt.h"
#include "sample_store/file_reads.h"

class QEventLoop;
class QThreadPool;
class QWidget;

namespace pellisar {

struct ModalJobOutcome {
    bool ok = false;
    std::any result;
    QString reason;  // empty on success
};

class ModalJobRunner : public QObject {
    Q_OBJECT

public:
    using BlurTargetFn = std::function<QWidget*()>;
    using RefreshFn = std::function<void()>;

    // `window` hosts the overlay; `pool` runs the jobs (the editor's one-thread job pool).
    ModalJobRunner(QWidget* window, QThreadPool* pool, LogFn log, BlurTargetFn blur_target,
                   RefreshFn refresh_edit_row, QObject* parent = nullptr);

    enum class LateResult { cancelled, kept };

    ModalJobOutcome run_modal_job(const QString& title, const QString& message, JobWorkFn work,
                                  LateResult late = LateResult::cancelled);

    // Whether the job `title`, which needs what `reads` held when their files were
    // opened, must not start: a file read holds other bytes now. Then it logs one WARN
    // "{title} failed: {the file's changed_message}" and answers true. A file whose times
    // moved since its bytes were last known is compared first, on the job pool behind a
    // card of this title ("Comparing {file name} with the file as opened…"); a cancel or
    // a failure there refuses too, with the runner's own line. False at once while a job
    // runs or the runner refuses new jobs: starting the job then says so. Cost without a
    // compare: one fstat per file read.
    bool refuse_changed_files(const QString& title, const FileReads& reads);

    bool job_running() const { return _job_running; }
    // The running job's title; empty when none runs.
    const QString& job_title() const { return _job_title; }
    // The running job's token, or null.
    std::shared_ptr<CancelToken> job_token() const { return _job_token; }
    // Cancels the running job, if any (the editor's unload).
    void cancel_running();
    // Ends the wait for the running job without its report, as for a job that never
    // reported ("cancelled"); the job, which holds what it uses, runs on to its end
    // unheard. For the editor's unload, once its bounded wait has passed. Else nothing.
    void stop_waiting();
    // From now on every job is refused before it starts, as cancelled ("{title}:
    // cancelled."): the application is ending and writes nothing more.
    void refuse_new_jobs() { _refusing = true; }

    // For the editor's tests: sees every progress report of the jobs started from now on,
    // on the job's thread as the work function makes it (before the throttle), with the
    // job's token, so a test can cancel at a chosen point of the work. Empty: none.
    using ProgressProbe = std::function<void(CancelToken& token, double fraction)>;
    void set_progress_probe(ProgressProbe probe) { _probe = std::move(probe); }
    // For the editor's tests: hears the title and message of every job from now on as it
    // starts, on the GUI thread. Empty: none.
    using StartProbe = std::function<void(const QString& title, const QString& message)>;
    void set_start_probe(StartProbe probe) { _start_probe = std::move(probe); }

    // Shows `text` on the running job's card, in a line under its bar (a later note
    // replaces it), so what the job holds up is said where the user looks. Nothing
    // without a card (none runs, or its Cancel already took the card down).
    void show_note(const QString& text);

    // The card, bar and note line of the running job, for the editor's tests; null
    // otherwise. The note line is hidden until a note is shown.
    OverlayPrompt* overlay() const { return _overlay; }
    QProgressBar* progress_bar() const { return _bar; }
    QLabel* note_label() const { return _note; }

private:
    ModalJobOutcome _finish(const QString& title, const std::optional<std::pair<std::any, QString>>& outcome,
                            bool cancelled, LateResult late);

    QPointer<QWidget> _window;
    QThreadPool* _pool;
    LogFn _log;
    BlurTargetFn _blur_target;
    RefreshFn _refresh_edit_row;
    bool _job_running = false;
    bool _refusing = false;
    QString _job_title;
    std::shared_ptr<CancelToken> _job_token;
    QPointer<OverlayPrompt> _overlay;
    QPointer<QProgressBar> _bar;
    QPointer<QLabel> _note;
    ProgressProbe _probe;
    StartProbe _start_probe;
    QEventLoop* _loop = nullptr;  // the running job's wait
};

}  // namespace pellisar
