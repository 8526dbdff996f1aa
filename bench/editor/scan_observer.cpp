/*
 * Records when loads are handled and scans report, per node. Load times are taken on the
 * observer's own thread, while scan slots run directly on the thread that emits them, so one mutex
 * guards all the shared records. Getters return copies taken under that lock, and a caller can
 * read them while scans go on.
 */
#include "scan_observer.h"

#include <stdexcept>

#include "main/load_bridge.h"
#include "main/pellisar_tool.h"
#include "main/scan_bridge.h"

namespace pellisar::bench {

// The tool becomes the parent, so a heap-allocated observer is deleted with it.
ScanObserver::ScanObserver(PellisarTool& tool) : QObject(&tool) {
    auto* loads = tool.findChild<LoadBridge*>();
    auto* scans = tool.findChild<ScanBridge*>();
    if (!loads || !scans) throw std::runtime_error("the editor has no load or scan bridge");
    // Queued after the editor's own connection, so this runs once its handler has.
    connect(loads, &LoadBridge::finished, this, &ScanObserver::_on_load_handled, Qt::QueuedConnection);
    connect(scans, &ScanBridge::progress, this, &ScanObserver::_on_scan_progress, Qt::DirectConnection);
    connect(scans, &ScanBridge::finished, this, &ScanObserver::_on_scan_finished, Qt::DirectConnection);
}

// The connections stay in place, so a scan still running reports into the emptied records.
void ScanObserver::reset() {
    std::scoped_lock lock(_mutex);
    _nodes.clear();
    _scan_threads.clear();
    _reporting_node.reset();
    _interleaved = 0;
    _ended = 0;
}

std::optional<ScanObserver::NodeTimes> ScanObserver::times_of(int node_id) const {
    std::scoped_lock lock(_mutex);
    const auto found = _nodes.find(node_id);
    if (found == _nodes.end()) return std::nullopt;
    return found->second;
}

size_t ScanObserver::scan_thread_count() const {
    std::scoped_lock lock(_mutex);
    return _scan_threads.size();
}

int ScanObserver::interleaved_reports() const {
    std::scoped_lock lock(_mutex);
    return _interleaved;
}

int ScanObserver::scans_ended() const {
    std::scoped_lock lock(_mutex);
    return _ended;
}

void ScanObserver::_on_load_handled(int node_id) {
    std::scoped_lock lock(_mutex);
    _nodes[node_id].load_handled = Clock::now();
}

void ScanObserver::_on_scan_progress(int node_id, double fraction) {
    // Read before the lock, so waiting for the mutex does not shift the time.
    const Clock::time_point now = Clock::now();
    std::scoped_lock lock(_mutex);
    _scan_threads.insert(std::this_thread::get_id());
    // Counts switches between nodes with no end in between: reports from nodes 1, 2, 1 give 2.
    if (_reporting_node && *_reporting_node != node_id) ++_interleaved;
    _reporting_node = node_id;
    NodeTimes& times = _nodes[node_id];
    // Kept from the first report since the reset, even when the node is scanned again, whereas the
    // end time and result below are overwritten by each later scan.
    if (!times.first_progress) {
        times.first_progress = now;
        times.first_progress_fraction = fraction;
    }
}

void ScanObserver::_on_scan_finished(int node_id, bool ok) {
    const Clock::time_point now = Clock::now();
    std::scoped_lock lock(_mutex);
    _scan_threads.insert(std::this_thread::get_id());
    if (_reporting_node && *_reporting_node != node_id) ++_interleaved;
    // With the finished node cleared, the next node's first report does not count as interleaved.
    _reporting_node.reset();
    NodeTimes& times = _nodes[node_id];
    times.scan_end = now;
    times.scan_ok = ok;
    ++_ended;
}

}  // namespace pellisar::bench
