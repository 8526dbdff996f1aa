// Peak scans: one batch per node under one token, its jobs run one at a time on the scan
// pool, progress on the node window, and the end of a batch.
//
// A batch keeps its token until its last job has reported, so cancelling the node's
// token stops every job of the batch and a new batch is only queued once the old one is
// done: no store is queued twice by one node. The jobs of a cancelled batch still report
// (as not finished) before any job of a later one, since the pool runs one job at a time
// in order; those reports are counted off and ignored.
#include "app/app_context.h"
#include "app_constants/app_constants.h"
#include "main/pellisar_tool.h"
#include "main/scan_bridge.h"
#include "nodes_ui/wave_node_item.h"
#include "waveform/waveform_item.h"

namespace pellisar {

void PellisarTool::_start_scan(int node_id) {
    const auto found = _nodes.find(node_id);
    if (found == _nodes.end() || !found->second.doc) return;
    NodeRecord& record = found->second;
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
    for (const auto& store : stores) _scan_bridge->start(_pools.scan, node_id, store, token);
    _refresh_edit_actions();
}

void PellisarTool::_on_scan_progress(int node_id, double fraction) {
    if (WaveNodeItem* item = _item_of(node_id)) item->set_scanning(true, fraction);
}

void PellisarTool::_on_scan_finished(int node_id, bool ok) {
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
    const auto found = _nodes.find(node_id);
    if (found == _nodes.end()) return;
    if (!failed && found->second.doc && found->second.doc->is_scanning()) {
        _start_scan(node_id);  // a store that entered the document meanwhile
        return;
    }
    _end_scanning(node_id, !failed);
}

void PellisarTool::_end_scanning(int node_id, bool overview_ready) {
    NodeRecord& record = _nodes.at(node_id);
    record.item->set_scanning(false);
    if (record.item->waveform()) {
        record.item->waveform()->update();
    }
    _refresh_edit_actions();
    if (overview_ready) {
        _context.log(record.label + QStringLiteral(": overview ready."));
    } else {
        _context.log(record.label +
                         QStringLiteral(": the overview scan failed; editing stays refused. Open the file again "
                                        "to scan it anew."),
                     QString::fromLatin1(LOG_LEVEL_WARN));
    }
}

// Opening a file whose scan failed starts its scan again, the way out of the refusal.
void PellisarTool::_reopen_failed_scan(int node_id) {
    const NodeRecord& record = _nodes.at(node_id);
    if (!record.doc || has_scan_token(node_id) || !record.doc->is_scanning()) return;
    _context.log(record.label + QStringLiteral(": scanning the overview again."));
    _start_scan(node_id);
}

void PellisarTool::_cancel_scan(int node_id) {
    const auto batch = _scan_batches.find(node_id);
    if (batch == _scan_batches.end()) return;
    batch->second.token->cancel();
    if (_nodes.count(node_id)) _stale_scan_reports[node_id] += batch->second.pending;
    _scan_batches.erase(batch);
}

bool PellisarTool::_is_scanning(int node_id) const {
    const auto found = _nodes.find(node_id);
    return found != _nodes.end() && found->second.doc && found->second.doc->is_scanning();
}

}  // namespace pellisar
