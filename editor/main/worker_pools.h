#pragma once
// The editor's three pools: the application's shared pool for loads, and its own
// one-thread pools for modal jobs and peak scans (children of the editor), so one job
// and one full-file scan run at a time.
//
// What runs on them holds shared ownership of everything it uses (its bridge's gate,
// its token, its documents and stores), so they need not outlive the editor. The
// editor's unload waits on each for a bounded time and tells the application whether any
// still runs (HostedTool::UnloadEnd); when the editor then goes while one of its own pools
// still runs (a job that ignored its cancellation), that pool is let go instead of waited
// for: its thread ends the runnable, whose report no bridge takes any more, and idles for
// the rest of the process.

#include <memory>

class QObject;
class QThreadPool;

namespace pellisar {

class WorkerPools {
public:
    // The own pools are children of `owner`; the pools must go before the owner's
    // children do (a member of the owner, not one of its children).
    explicit WorkerPools(QObject* owner);
    // Drops what has not started on the own pools; deletes a pool that is idle and lets
    // go of one that still runs, out of its owner. Never waits. GUI thread.
    ~WorkerPools();
    WorkerPools(const WorkerPools&) = delete;
    WorkerPools& operator=(const WorkerPools&) = delete;

    QThreadPool* load() const { return _load; }
    QThreadPool* job() const { return _job.get(); }
    QThreadPool* scan() const { return _scan.get(); }

    // Waits up to `ms` on each pool in turn (loads, jobs, scans); true when all finished.
    // With 0, whether all are idle now.
    bool wait_for_done(int ms) const;

private:
    struct Release {
        void operator()(QThreadPool* pool) const;
    };

    QThreadPool* _load;
    std::unique_ptr<QThreadPool, Release> _job;
    std::unique_ptr<QThreadPool, Release> _scan;
};

}  // namespace pellisar
