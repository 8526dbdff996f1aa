#pragma once
// Peak scans on the editor's one-thread scan pool: `ScanJob` fills one store's
// pyramid and reports through the editor's one `ScanBridge` (queued signals, progress
// throttled to one report per SCAN_PROGRESS_MIN_INTERVAL_S, the first an interval after
// the scan began). The job shares ownership of the store and of the node's token, so
// removing the node never frees them under it.

#include <QObject>
#include <QRunnable>

#include <memory>

#include "common/cancel_token.h"
#include "main/bridge_gate.h"
#include "sample_store/store.h"

class QThreadPool;

namespace pellisar {

class ScanBridge : public QObject {
    Q_OBJECT

public:
    class ScanJob : public QRunnable {
    public:
        ScanJob(int node_id, std::shared_ptr<const Store> store, std::shared_ptr<BridgeGate<ScanBridge>> gate,
                 std::shared_ptr<const CancelToken> token);
        // Scans; `finished` with ok false when the token stopped it or the scan raised.
        void run() override;

    private:
        int _node_id;
        std::shared_ptr<const Store> _store;
        std::shared_ptr<BridgeGate<ScanBridge>> _gate;
        std::shared_ptr<const CancelToken> _token;
    };

    explicit ScanBridge(QObject* parent = nullptr);
    ~ScanBridge() override;

    void start(QThreadPool* pool, int node_id, std::shared_ptr<const Store> store,
               std::shared_ptr<const CancelToken> token);
    const std::shared_ptr<BridgeGate<ScanBridge>>& gate() const { return _gate; }

signals:
    void progress(int node_id, double fraction);
    void finished(int node_id, bool ok);

private:
    std::shared_ptr<BridgeGate<ScanBridge>> _gate;
};

}  // namespace pellisar
