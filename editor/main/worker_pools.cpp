#include "main/worker_pools.h"

#include <QThreadPool>

#include "main/editor_constants.h"

namespace pellisar {

WorkerPools make_worker_pools(QObject* parent) {
    WorkerPools pools;
    pools.load = QThreadPool::globalInstance();
    pools.job = new QThreadPool(parent);
    pools.job->setMaxThreadCount(JOB_POOL_THREADS);
    pools.scan = new QThreadPool(parent);
    pools.scan->setMaxThreadCount(SCAN_POOL_THREADS);
    return pools;
}

bool wait_for_worker_pools(const WorkerPools& pools, int ms) {
    bool all = true;
    for (QThreadPool* pool : {pools.load, pools.job, pools.scan})
        if (pool && !pool->waitForDone(ms)) all = false;
    return all;
}

}  // namespace pellisar
