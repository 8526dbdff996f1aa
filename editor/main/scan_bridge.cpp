/*
 * Runs a store's peak scan on a pool thread and reports it through the bridge's signals. `start`
 * queues a job holding the store, the token and the gate; the job emits only through that gate,
 * which the bridge closes when it is destroyed.
 */
#include "main/scan_bridge.h"

#include <QThreadPool>

#include <algorithm>

#include "main/editor_constants.h"
#include "main/progress_throttle.h"

namespace pellisar {

ScanBridge::ScanJob::ScanJob(int node_id, std::shared_ptr<const Store> store,
                               std::shared_ptr<BridgeGate<ScanBridge>> gate, std::shared_ptr<const CancelToken> token)
    : _node_id(node_id), _store(std::move(store)), _gate(std::move(gate)), _token(std::move(token)) {
    setAutoDelete(true);
}

void ScanBridge::ScanJob::run() {
    // The node shows the scan at 0 % from its start; a short scan's one report would only
    // repaint the window just before its end does.
    ProgressThrottle throttle(SCAN_PROGRESS_MIN_INTERVAL_S);
    throttle.hold_from(ProgressThrottle::Clock::now());
    auto report = [&](int64_t done, int64_t total) {
        if (!throttle.pass()) return;
        // A total of 0 is divided as 1, which keeps the fraction defined.
        const double fraction = static_cast<double>(done) / static_cast<double>(std::max<int64_t>(1, total));
        _gate->with([&](ScanBridge& bridge) { emit bridge.progress(_node_id, fraction); });
    };
    bool ok = false;
    // An exception must not leave `run` on a pool thread. Caught here, it still leads to a
    // `finished` report, which ScanScheduler needs to count its batch down.
    try {
        ok = _store && _store->scan_pyramid(_token.get(), report);
    } catch (...) {
        ok = false;
    }
    _gate->with([&](ScanBridge& bridge) { emit bridge.finished(_node_id, ok); });
}

ScanBridge::ScanBridge(QObject* parent) : QObject(parent), _gate(std::make_shared<BridgeGate<ScanBridge>>(this)) {}

ScanBridge::~ScanBridge() { _gate->close(); }

void ScanBridge::start(QThreadPool* pool, int node_id, std::shared_ptr<const Store> store,
                       std::shared_ptr<const CancelToken> token) {
    pool->start(new ScanJob(node_id, std::move(store), _gate, std::move(token)));
}

}  // namespace pellisar
