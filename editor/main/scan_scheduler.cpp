// Peak scans: one batch per node under one token, its jobs run one at a time on the scan
// pool, progress on the node window, and the end of a batch.
//
// A batch keeps its token until its last job has reported, so cancelling the node's
// token stops every job of the batch and a new batch is only queued once the old one is
// done: no store is queued twice by one node. The jobs of a cancelled batch still report
// (as not finished) before any job of a later one, since the pool runs one job at a time
// in order; those reports are counted off and ignored.
#include "main/scan_scheduler.h"

#include "app/app_context.h"
#include "app_constants/app_constants.h"
#include "common/cancel_token.h"
#include "main/node_registry.h"
#include "main/scan_bridge.h"
#include "main/turn_pacer.h"
#include "nodes_ui/wave_node_item.h"
#include "waveform/waveform_item.h"

namespace pellisar {

ScanScheduler::ScanScheduler(const AppContext& context, NodeRegistry& registry, QThreadPool* pool,
                             TurnPacer& node_work, QObject* parent)
    : QObject(parent), _context(context), _registry(registry), _pool(pool), _bridge(new ScanBridge(this)) {
    connect(_bridge, &ScanBridge::progress, this, &ScanScheduler::_on_scan_progress, Qt::QueuedConnection);
    connect(
        _bridge, &ScanBridge::finished, this,
        [this, &node_work](int node_id, bool ok) {
            node_work.post(TurnPacer::Lane::results, [this, node_id, ok] { _on_scan_finished(node_id, ok); },
                           _node_in_view(node_id));
        },
        Qt::QueuedConnection);
    connect(&_registry, &NodeRegistry::removed, this, &ScanScheduler::_forget_node);
}

ScanScheduler::~ScanScheduler() = default;

void ScanScheduler::_start_scan(int node_id) {
    NodeRecord* found = _registry.find(node_id);
    if (!found || !found->doc) return;
    NodeRecord& record = *found;
    const std::vector<std::shared_ptr<const Store>> stores = record.doc->scanning_stores();
    if (stores.empty()) {
        record.item->set_scanning(false);
        return;
    }
    // A batch still queued for this node would scan the same stores again.
    _cancel_scan(node_id);
    ScanBatch batch;
    batch.token = std::make_shared<CancelToken>();
    batch.pending = static_cast<int>(stores.size());
    record.item->set_scanning(true, 0.0);
    const std::shared_ptr<const CancelToken> token = batch.token;
    _scan_batches[node_id] = std::move(batch);
    for (const auto& store : stores) _bridge->start(_pool, node_id, store, token);
    emit scanning_changed(node_id);
}

void ScanScheduler::_on_scan_progress(int node_id, double fraction) {
    if (WaveNodeItem* item = _registry.item_of(node_id)) item->set_scanning(true, fraction);
}

void ScanScheduler::_on_scan_finished(int node_id, bool ok) {
    if (const auto stale = _stale_scan_reports.find(node_id); stale != _stale_scan_reports.end()) {
        if (--stale->second <= 0) _stale_scan_reports.erase(stale);
        return;
    }
    const auto batch = _scan_batches.find(node_id);
    if (batch == _scan_batches.end()) return;
    if (!ok) batch->second.failed = true;
    if (--batch->second.pending > 0) return;
    const bool failed = batch->second.failed;
    _scan_batches.erase(batch);
    const NodeRecord* found = _registry.find(node_id);
    if (!found) return;
    if (!failed && found->doc && found->doc->is_scanning()) {
        _start_scan(node_id);  // a store that entered the document meanwhile
        return;
    }
    _end_scanning(node_id, !failed);
}

void ScanScheduler::_end_scanning(int node_id, bool overview_ready) {
    NodeRecord& record = *_registry.find(node_id);
    record.item->set_scanning(false);
    if (record.item->waveform()) {
        record.item->waveform()->update();
    }
    emit scanning_changed(node_id);
    if (overview_ready) {
        _context.log(record.label + QStringLiteral(": overview ready."));
    } else {
        _context.log(record.label +
                         QStringLiteral(": the overview scan failed; editing stays refused. Open the file again "
                                        "to scan it anew."),
                     QString::fromLatin1(LOG_LEVEL_WARN));
    }
}

void ScanScheduler::_reopen_failed_scan(int node_id) {
    const NodeRecord& record = *_registry.find(node_id);
    if (!record.doc || has_scan_token(node_id) || !record.doc->is_scanning()) return;
    _context.log(record.label + QStringLiteral(": scanning the overview again."));
    _start_scan(node_id);
}

void ScanScheduler::_cancel_scan(int node_id) {
    const auto batch = _scan_batches.find(node_id);
    if (batch == _scan_batches.end()) return;
    batch->second.token->cancel();
    if (_registry.contains(node_id)) _stale_scan_reports[node_id] += batch->second.pending;
    _scan_batches.erase(batch);
}

void ScanScheduler::cancel_all() {
    for (auto& [node_id, batch] : _scan_batches) batch.token->cancel();
    _scan_batches.clear();
}

// A node that is gone reports nothing more worth counting: its ids are never reused.
void ScanScheduler::_forget_node(int node_id) {
    _cancel_scan(node_id);
    _stale_scan_reports.erase(node_id);
}

bool ScanScheduler::_is_scanning(int node_id) const {
    const WaveDocumentPtr doc = _registry.document_of(node_id);
    return doc && doc->is_scanning();
}

}  // namespace pellisar
