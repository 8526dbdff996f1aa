#pragma once
// The editor's three pools: the application's shared pool for loads, and its own
// one-thread pools for modal jobs and peak scans (children of the editor), so one job
// and one full-file scan run at a time.

#include <QObject>

class QThreadPool;

namespace pellisar {

struct WorkerPools {
    QThreadPool* load = nullptr;
    QThreadPool* job = nullptr;
    QThreadPool* scan = nullptr;
};

WorkerPools make_worker_pools(QObject* parent);

// Waits up to `ms` on each pool in turn (loads, jobs, scans); true when all finished.
bool wait_for_worker_pools(const WorkerPools& pools, int ms);

}  // namespace pellisar
