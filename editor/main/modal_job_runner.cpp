/*
 * Runs a job on the pool while its caller waits in a nested event loop behind a card with a
 * progress bar and a Cancel button. The GUI stays alive during that wait, so other code can call
 * in, and even the runner itself may be destroyed. One job runs at a time, and its members
 * describe it only from just before the start until the wait is over. What the job reports, or the
 * lack of a report, is turned into log lines and an outcome in _finish.
 */
#include "main/modal_job_runner.h"

#include <QEventLoop>
#include <QProgressBar>
#include <QThreadPool>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <optional>

#include "app_constants/app_constants.h"
#include "common/printable_name.h"
#include "main/editor_constants.h"
#include "overlay_ui/overlay_prompt.h"

namespace pellisar {

namespace {

const QString REASON_BUSY = QStringLiteral("busy");
const QString REASON_CANCELLED = QStringLiteral("cancelled");

int bar_value(double fraction) {
    // NaN and both infinities give 0, since NaN would pass through the clamp and has no int value.
    // A fraction of 1.3 counts as 1.0. The product is cut down, so the bar is full only at 1.0.
    const double f = std::isfinite(fraction) ? std::clamp(fraction, 0.0, 1.0) : 0.0;
    return static_cast<int>(f * JOB_PROGRESS_STEPS);
}

// The runner went with its owner during the wait. Its log may have gone with them, so
// nothing is said; the job's bridge goes with the caller's frame.
ModalJobOutcome owner_gone(CancelToken& token, const QPointer<OverlayPrompt>& card) {
    token.cancel();
    // The card may have been destroyed together with its window, hence the guarded pointer.
    if (card) card->dismiss();
    return {false, {}, REASON_CANCELLED};
}

}  // namespace

ModalJobRunner::ModalJobRunner(QWidget* window, QThreadPool* pool, LogFn log, BlurTargetFn blur_target,
                               RefreshFn refresh_edit_row, QObject* parent)
    : QObject(parent),
      _window(window),
      _pool(pool),
      _log(std::move(log)),
      _blur_target(std::move(blur_target)),
      _refresh_edit_row(std::move(refresh_edit_row)) {}

void ModalJobRunner::cancel_running() {
    // Only asks the job to stop. The wait goes on until the job reports, and run_modal_job then
    // sees the cancelled token.
    if (_job_token) _job_token->cancel();
}

void ModalJobRunner::show_note(const QString& text) {
    if (!_overlay || !_overlay->is_shown() || !_note) return;
    _note->setText(text);
    _note->show();
}

void ModalJobRunner::stop_waiting() {
    // Ends the wait without touching the token. With no report in hand _finish returns
    // "cancelled", and the bridge goes with run_modal_job's frame.
    if (_loop) _loop->quit();
}

ModalJobOutcome ModalJobRunner::run_modal_job(const QString& title, const QString& message, JobWorkFn work,
                                              LateResult late) {
    // Turned away before any state changes, so the running job's card and token stay untouched.
    // Nothing is logged for it.
    if (_job_running) return {false, {}, REASON_BUSY};
    // No card is made and no work is started; the missing outcome makes _finish log the job as
    // cancelled.
    if (_refusing) return _finish(title, std::nullopt, true, late);

    // Shared by the worker, the card's callbacks and _job_token, because the worker may still be
    // reading it after this frame has gone.
    auto token = std::make_shared<CancelToken>();
    auto bridge = std::make_unique<JobBridge>();
    bool user_cancelled = false;

    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("JobContent"));
    // The window's style sheet would fill it; the card shows through, as around the bar alone.
    content->setStyleSheet(QStringLiteral("QWidget#JobContent { background: transparent; }"));
    auto* rows = new QVBoxLayout(content);
    rows->setContentsMargins(0, 0, 0, 0);
    auto* bar = new QProgressBar(content);
    bar->setRange(0, JOB_PROGRESS_STEPS);
    bar->setValue(0);
    bar->setTextVisible(true);
    rows->addWidget(bar);
    auto* note = new QLabel(content);
    note->setObjectName(QStringLiteral("JobNote"));
    note->setStyleSheet(QStringLiteral("QLabel#JobNote { color: %1; font-size: 12px; letter-spacing: 1px;"
                                       " background: transparent; border: none; }")
                            .arg(COLOR_WARNING.text()));
    note->setAlignment(Qt::AlignCenter);
    note->setWordWrap(true);
    note->hide();
    rows->addWidget(note);
    _bar = bar;
    _note = note;

    auto* overlay = new OverlayPrompt(_window, _blur_target ? _blur_target() : nullptr);
    _overlay = overlay;
    // Holds a reference to a local of this frame, so the card has to be dismissed before the
    // function returns, as both ways out of the wait do.
    const auto cancel = [token, &user_cancelled] {
        user_cancelled = true;
        token->cancel();
    };
    overlay->show_prompt(title, message,
                         {{QStringLiteral("Cancel"), QStringLiteral("cancel"),
                           QString::fromLatin1(OverlayPrompt::BUTTON_NEUTRAL)}},
                         [cancel](const QString&) { cancel(); }, cancel, content);

    QEventLoop loop;
    std::optional<std::pair<std::any, QString>> outcome;
    // Queued because progress is emitted on the pool thread and a widget may be touched only on
    // the GUI thread. With the bar as receiver, reports still waiting are discarded if the bar is
    // deleted.
    connect(bridge.get(), &JobBridge::progress, bar, [bar](double f) { bar->setValue(bar_value(f)); },
            Qt::QueuedConnection);
    // The loop is the context object, so the connection ends with it and the lambda cannot write
    // to locals of a finished frame.
    connect(bridge.get(), &JobBridge::finished, &loop,
            [&](std::any result, QString error) {
                outcome.emplace(std::move(result), std::move(error));
                loop.quit();
            },
            Qt::QueuedConnection);
    connect(bridge.get(), &QObject::destroyed, &loop, &QEventLoop::quit);

    // Set before the refresh, so the edit row is drawn with the job already counted as running.
    _job_running = true;
    _job_title = title;
    _job_token = token;
    if (_refresh_edit_row) _refresh_edit_row();

    if (_probe) {
        // The probe runs on the pool thread and sees each fraction the work reports, because the
        // throttle sits inside the progress function called after it. It gets the mutable token,
        // so it can cancel the job at a chosen fraction.
        work = [work = std::move(work), probe = _probe, token](const CancelToken& job_token,
                                                               const JobProgressFn& progress) {
            return work(job_token, [&](double fraction) {
                probe(*token, fraction);
                progress(fraction);
            });
        };
    }
    if (_start_probe) _start_probe(title, message);
    bridge->start(_pool, std::move(work), token);
    // Taken before the wait, because the runner and the card can both be destroyed while the loop
    // runs.
    const QPointer<ModalJobRunner> alive(this);
    const QPointer<OverlayPrompt> card(overlay);
    connect(this, &QObject::destroyed, &loop, &QEventLoop::quit);
    _loop = &loop;
    loop.exec();
    // No member may be touched before this test.
    if (!alive) return owner_gone(*token, card);
    // The loop lives on this stack, so the pointer is cleared as soon as the wait ends, before
    // stop_waiting could use it again.
    _loop = nullptr;

    // The state is cleared before the refresh and the outcome, so the edit row shows no job and a
    // new one can be started.
    _job_running = false;
    _job_title.clear();
    _job_token.reset();
    if (_overlay) _overlay->dismiss();
    _overlay = nullptr;
    _bar = nullptr;
    _note = nullptr;
    if (_refresh_edit_row) _refresh_edit_row();
    return _finish(title, outcome, user_cancelled || token->cancelled(), late);
}

// True tells the caller to stop. False while another job runs does not mean the files match:
// nothing was checked, and run_modal_job turns a second job away itself.
bool ModalJobRunner::refuse_changed_files(const QString& title, const FileReads& reads) {
    if (_job_running || _refusing || reads.empty()) return false;
    FileReadsCheck check = check_reads_as_opened(reads);
    // The first check could not settle it, so the contents are compared in a cancellable job of
    // their own.
    if (check.state == AsOpened::to_compare) {
        const QString name = QString::fromStdString(printable_name(check.file->path()));
        const std::string label = title.toStdString();
        const ModalJobOutcome compared = run_modal_job(
            title, QStringLiteral("Comparing %1 with the file as opened\u2026").arg(name),
            [reads, label](const CancelToken& token, const JobProgressFn& progress) -> std::any {
                return compare_reads_as_opened(reads, [&](int64_t done, int64_t total) {
                    token.check(label);
                    // With 50 of 200 done this reports 0.25. A total of 0 is raised to 1, which
                    // avoids dividing by zero.
                    progress(static_cast<double>(done) / static_cast<double>(std::max<int64_t>(1, total)));
                });
            });
        // A cancelled or failed comparison also stops the caller. _finish has already logged it,
        // so nothing more is said here.
        if (!compared.ok) return true;
        check = std::any_cast<FileReadsCheck>(compared.result);
    }
    if (check.state != AsOpened::no) return false;
    const QString refusal = QString::fromStdString(check.file->changed_message());
    log_if(_log, QStringLiteral("%1 failed: %2").arg(title, refusal).toStdString(), "WARN");
    return true;
}

ModalJobOutcome ModalJobRunner::_finish(const QString& title,
                                        const std::optional<std::pair<std::any, QString>>& outcome,
                                        bool cancelled, LateResult late) {
    // A wait that ended without a report counts as cancelled.
    QString error = outcome ? outcome->second : REASON_CANCELLED;
    // The user was told the job is cancelled: a late success must not be acted on,
    // unless what it did stands anyway.
    if (error.isEmpty() && cancelled && late == LateResult::cancelled) error = REASON_CANCELLED;
    // An empty error can come only from a report, so outcome holds a value here.
    if (error.isEmpty()) return {true, outcome->first, {}};

    if (error == REASON_CANCELLED) {
        log_if(_log, (title + QStringLiteral(": cancelled.")).toStdString(), "INFO");
    } else if (std::any_cast<JobRefusal>(&outcome->first)) {
        // The pointer form of any_cast gives null for another type instead of throwing. A refusal
        // is logged as one warning, without the full text that follows a failure.
        log_if(_log, QStringLiteral("%1 failed: %2").arg(title, error).toStdString(), "WARN");
    } else {
        // The error may hold a trace after its message, so the headline takes the first line and
        // the whole text follows as its own entry.
        const QString first_line = error.section(QLatin1Char('\n'), 0, 0);
        log_if(_log, QStringLiteral("%1 failed: %2").arg(title, first_line).toStdString(), "ERROR");
        log_if(_log, error.toStdString(), "ERROR");
    }
    return {false, {}, error};
}

}  // namespace pellisar
