#pragma once
// The scan scheduler: the peak scans of the nodes' documents. One batch per node under
// one token, its jobs run one at a time on the scan pool through the scheduler's own
// ScanBridge; progress goes to the node window, and the end of a batch either scans what
// entered the document meanwhile or ends the node's scanning state with its log line.
// Batches of a node that leaves the registry are cancelled and forgotten.
//
// Signal: `scanning_changed` when a node's batch started or ended (what the edit row's
// enabling depends on). GUI thread only.

#include <QObject>

#include <functional>
#include <map>
#include <memory>

class QThreadPool;

namespace pellisar {

class AppContext;
class CancelToken;
class NodeRegistry;
class ScanBridge;
class TurnPacer;

class ScanScheduler : public QObject {
    Q_OBJECT

public:
    // Scan ends reach the scheduler through the results lane of `node_work`, in order with
    // the other worker results handed to it.
    ScanScheduler(const AppContext& context, NodeRegistry& registry, QThreadPool* pool, TurnPacer& node_work,
                  QObject* parent = nullptr);
    ~ScanScheduler() override;

    // Tells whether a node's window shows in the view: its scan end is paced as such.
    void set_in_view(std::function<bool(int node_id)> in_view) { _in_view = std::move(in_view); }

    // Queues the scan of the document's partially scanned stores (a batch still queued
    // for the node is cancelled first); nothing while the node loads.
    void _start_scan(int node_id);
    // Cancels and forgets the node's batch; its jobs still report and are ignored.
    void _cancel_scan(int node_id);
    // Every batch cancelled (the editor is unloading).
    void cancel_all();
    // The node's document still has a partially scanned store.
    bool _is_scanning(int node_id) const;
    bool has_scan_token(int node_id) const { return _scan_batches.count(node_id) != 0; }
    // Opening a file whose scan failed starts its scan again, the way out of the refusal.
    void _reopen_failed_scan(int node_id);

signals:
    void scanning_changed(int node_id);

private:
    struct ScanBatch {
        std::shared_ptr<CancelToken> token;
        int pending = 0;     // jobs of the batch not reported yet
        bool failed = false; // a job of the batch raised
    };

    bool _node_in_view(int node_id) const { return _in_view && _in_view(node_id); }
    void _on_scan_progress(int node_id, double fraction);
    void _on_scan_finished(int node_id, bool ok);
    void _end_scanning(int node_id, bool overview_ready);
    void _forget_node(int node_id);

    const AppContext& _context;
    NodeRegistry& _registry;
    QThreadPool* _pool;
    ScanBridge* _bridge;
    std::function<bool(int node_id)> _in_view;
    std::map<int, ScanBatch> _scan_batches;
    std::map<int, int> _stale_scan_reports;  // reports still due from cancelled batches
};

}  // namespace pellisar
