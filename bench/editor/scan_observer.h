#pragma once
// Watches the editor's loads and peak scans from outside: when each node's load was
// handled on the GUI thread (its scan queued), and, on the scan thread itself, each
// progress report and the end of each scan job with the thread that ran it. The scan
// reports are taken on the worker (direct connections) so their times are the work's
// own, not the GUI thread's delivery.

#include <QObject>

#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

namespace pellisar {
class PellisarTool;
}

namespace pellisar::bench {

class ScanObserver : public QObject {
public:
    using Clock = std::chrono::steady_clock;

    struct NodeTimes {
        std::optional<Clock::time_point> load_handled;  // the editor's load handler has run
        std::optional<Clock::time_point> first_progress;
        double first_progress_fraction = 0.0;
        std::optional<Clock::time_point> scan_end;       // the last scan job's report
        bool scan_ok = false;
    };

    // Connects to the editor's load and scan bridges; throws when it has none.
    explicit ScanObserver(PellisarTool& tool);

    // Forgets what was seen.
    void reset();
    std::optional<NodeTimes> times_of(int node_id) const;
    // Threads that ran a scan job since the last reset.
    size_t scan_thread_count() const;
    // Scan reports of one node that came between another node's first report and its
    // end: 0 when the scans ran one at a time.
    int interleaved_reports() const;
    int scans_ended() const;

private:
    void _on_load_handled(int node_id);
    void _on_scan_progress(int node_id, double fraction);
    void _on_scan_finished(int node_id, bool ok);

    mutable std::mutex _mutex;
    std::map<int, NodeTimes> _nodes;
    std::set<std::thread::id> _scan_threads;
    std::optional<int> _reporting_node;  // reported progress, not yet its end
    int _interleaved = 0;
    int _ended = 0;
};

}  // namespace pellisar::bench
