/*
 * Runs one work function on a pool thread and turns each way it can end into a single pair of
 * result and error text. The worker reaches the bridge only through the shared gate, and the pair
 * crosses to the GUI thread as a queued signal before it is passed on.
 */
#include "main/job_bridge.h"

#include <QThreadPool>

#include "common/regular_file.h"
#include "common/scratch_file.h"
#include "sample_store/store.h"
#include "main/editor_constants.h"
#include "main/progress_throttle.h"
#include "main/worker_error_text.h"

namespace pellisar {

JobBridge::Job::Job(JobWorkFn work, std::shared_ptr<BridgeGate<JobBridge>> gate,
                      std::shared_ptr<const CancelToken> token)
    : _work(std::move(work)), _gate(std::move(gate)), _token(std::move(token)) {
    // The pool deletes the job after its run, so start() keeps no pointer to it.
    setAutoDelete(true);
}

void JobBridge::Job::run() {
    ProgressThrottle throttle(JOB_PROGRESS_MIN_INTERVAL_S);
    const JobProgressFn progress = [&](double fraction) {
        // A report that comes too soon is dropped, not postponed, so the last fraction may never
        // arrive. Progress is emitted on the pool thread.
        if (!throttle.pass()) return;
        _gate->with([&](JobBridge& bridge) { emit bridge.progress(fraction); });
    };
    std::any result;
    QString error;
    try {
        result = _work(*_token, progress);
    } catch (const Cancelled&) {
        result.reset();
        // ModalJobRunner::_finish compares this text with its own constant, so the two must stay
        // equal.
        error = QStringLiteral("cancelled");
    } catch (const NotRegularFileError& refusal) {
        error = QString::fromUtf8(refusal.what());
        // The result carries the refusal beside the error text, which lets a receiver tell it from
        // a failure.
        result = JobRefusal{error};
    } catch (const SourceChangedError& refusal) {
        error = QString::fromUtf8(refusal.what());
        result = JobRefusal{error};
    } catch (const ScratchSpaceFull& full) {
        error = QString::fromUtf8(full.what());
        result = JobRefusal{error};
    } catch (...) {
        result.reset();
        error = current_exception_error_text("the job's work function");
    }
    _gate->with([&](JobBridge& bridge) { emit bridge.reported(result, error, QPrivateSignal()); });
}

JobBridge::JobBridge(QObject* parent) : QObject(parent), _gate(std::make_shared<BridgeGate<JobBridge>>(this)) {
    // A queued signal can carry only argument types known to the meta-type system.
    qRegisterMetaType<std::any>();
    // Queued: Qt copies the signal's arguments into the event when the worker emits it,
    // on the worker's thread and inside the gate. The slot takes references to the
    // event's copies and reads them only after the gate has ordered that emit.
    connect(
        this, &JobBridge::reported, this,
        [this](const std::any& result, const QString& error) {
            _gate->order_after_emits();
            emit finished(result, error);
        },
        Qt::QueuedConnection);
}

// Closes the gate but does not cancel the work, which may still be running.
JobBridge::~JobBridge() { _gate->close(); }

void JobBridge::start(QThreadPool* pool, JobWorkFn work, std::shared_ptr<const CancelToken> token) {
    // The job shares the gate and holds no pointer to the bridge, so it can outlive it.
    pool->start(new Job(std::move(work), _gate, std::move(token)));
}

}  // namespace pellisar
