#pragma once
// Resident memory of this process, read from /proc/self/status, and its peak over a phase.

#include <cstdint>

namespace pellisar::bench {

struct ProcessStats {
    int64_t rss_kb = 0;       // VmRSS: resident now
    int64_t peak_rss_kb = 0;  // VmHWM: the largest resident size so far
};

ProcessStats read_process_stats();

// Resets the kernel's peak resident size of this process to the present size (through
// /proc/self/clear_refs) and returns the stats then.
ProcessStats restart_peak();

// The peak resident size since `start` was taken beyond its resident size, in MB.
double peak_growth_mb(const ProcessStats& start);

}  // namespace pellisar::bench
