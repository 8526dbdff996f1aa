#include "main/worker_pools.h"

#include <QThreadPool>

#include <vector>

#include "main/editor_constants.h"

namespace pellisar {
namespace {

// Pools let go with work still on them, reachable for the rest of the process.
std::vector<QThreadPool*>& let_go() {
    static auto* pools = new std::vector<QThreadPool*>();
    return *pools;
}

QThreadPool* own_pool(int threads, QObject* owner) {
    auto* pool = new QThreadPool(owner);
    pool->setMaxThreadCount(threads);
    return pool;
}

}  // namespace

void WorkerPools::Release::operator()(QThreadPool* pool) const {
    pool->clear();
    if (pool->waitForDone(0)) {
        delete pool;
        return;
    }
    // Deleting it, here or with its owner, would wait for the runnable without a bound
    // (~QThreadPool).
    pool->setParent(nullptr);
    let_go().push_back(pool);
}

WorkerPools::WorkerPools(QObject* owner)
    : _load(QThreadPool::globalInstance()),
      _job(own_pool(JOB_POOL_THREADS, owner)),
      _scan(own_pool(SCAN_POOL_THREADS, owner)) {}

WorkerPools::~WorkerPools() = default;

bool WorkerPools::wait_for_done(int ms) const {
    bool all = true;
    for (QThreadPool* pool : {load(), job(), scan()})
        if (!pool->waitForDone(ms)) all = false;
    return all;
}

}  // namespace pellisar
