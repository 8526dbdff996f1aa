#pragma once
// Modal jobs on the editor's one-thread job pool: `Job` calls a work function with
// the job's token and a progress callable (throttled to one report per
// JOB_PROGRESS_MIN_INTERVAL_S) and reports through the job's own `JobBridge`, which
// hands its result on as `finished` on the GUI thread once its gate orders what the
// worker made before what the GUI thread reads of it.

#include <QMetaType>
#include <QObject>
#include <QRunnable>
#include <QString>

#include <any>
#include <functional>
#include <memory>

#include "common/cancel_token.h"
#include "main/bridge_gate.h"

Q_DECLARE_METATYPE(std::any)

class QThreadPool;

namespace pellisar {

// The result of a job whose work refused what it was given rather than failed at it: a
// path that is not a regular file (NotRegularFileError), a source file found holding
// other bytes than when it was opened (SourceChangedError), or a temporary folder with
// no room for the audio it writes (ScratchSpaceFull). Nothing for a trace to tell, and
// something the user can mend: `finished` carries it with the refusal's own words as
// the error.
struct JobRefusal {
    QString message;
};

using JobProgressFn = std::function<void(double fraction)>;
// Runs on the job pool's thread: reads what it needs, checks the token at its chunk
// boundaries (raising `Cancelled`), returns one result. Changes no document state.
using JobWorkFn = std::function<std::any(const CancelToken& token, const JobProgressFn& progress)>;

class JobBridge : public QObject {
    Q_OBJECT

public:
    class Job : public QRunnable {
    public:
        Job(JobWorkFn work, std::shared_ptr<BridgeGate<JobBridge>> gate, std::shared_ptr<const CancelToken> token);
        // Always ends with one `finished`: (result, "") on return, (null, "cancelled") on
        // `Cancelled`, (JobRefusal, message) on a refusal of bad input, (null, message +
        // trace) on any other failure.
        void run() override;

    private:
        JobWorkFn _work;
        std::shared_ptr<BridgeGate<JobBridge>> _gate;
        std::shared_ptr<const CancelToken> _token;
    };

    explicit JobBridge(QObject* parent = nullptr);
    ~JobBridge() override;

    void start(QThreadPool* pool, JobWorkFn work, std::shared_ptr<const CancelToken> token);
    const std::shared_ptr<BridgeGate<JobBridge>>& gate() const { return _gate; }

signals:
    void progress(double fraction);
    // Emitted on the GUI thread.
    void finished(std::any result, QString error);
    // The job's result, queued from its pool thread to the bridge.
    void reported(std::any result, QString error, QPrivateSignal);

private:
    std::shared_ptr<BridgeGate<JobBridge>> _gate;
};

}  // namespace pellisar
