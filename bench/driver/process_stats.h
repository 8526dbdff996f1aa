#pragma once
// Resident memory of this process, read from /proc/self/status.

#include <cstdint>

namespace pellisar::bench {

struct ProcessStats {
    int64_t rss_kb = 0;       // VmRSS: resident now
    int64_t peak_rss_kb = 0;  // VmHWM: the largest resident size so far
};

ProcessStats read_process_stats();

}  // namespace pellisar::bench
