/*
 * Reads memory figures from the kernel's /proc text; restart_peak goes before a phase and
 * peak_growth_mb after it.
 */
#include "process_stats.h"

#include <fstream>
#include <string>

namespace pellisar::bench {

ProcessStats read_process_stats() {
    ProcessStats stats;
    std::ifstream in("/proc/self/status");
    std::string key;
    while (in >> key) {
        if (key == "VmRSS:") in >> stats.rss_kb;
        else if (key == "VmHWM:") in >> stats.peak_rss_kb;
        else in.ignore(1 << 16, '\n');
    }
    return stats;
}

ProcessStats restart_peak() {
    // The temporary stream is flushed and closed at the semicolon, so the reset precedes the read.
    std::ofstream("/proc/self/clear_refs") << "5";
    return read_process_stats();
}

double peak_growth_mb(const ProcessStats& start) {
    return static_cast<double>(read_process_stats().peak_rss_kb - start.rss_kb) / 1024.0;
}

}  // namespace pellisar::bench
