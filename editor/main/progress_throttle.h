#pragma once
// Drops progress reports that come less than an interval after the last one passed on,
// on a monotonic clock; the first report passes, unless the throttle holds reports from
// a start. Dropped reports are not sent later. One throttle per worker run; not shared
// between threads.

#include <chrono>
#include <optional>

namespace pellisar {

class ProgressThrottle {
public:
    using Clock = std::chrono::steady_clock;

    explicit ProgressThrottle(double interval_s)
        : _interval(std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(interval_s))) {}

    // No report passes until an interval after `start`: a run that ends within it reports
    // only its end.
    void hold_from(Clock::time_point start) { _last = start; }

    // Whether a report made now passes; a passing report restarts the interval.
    bool pass() { return pass_at(Clock::now()); }
    bool pass_at(Clock::time_point now) {
        if (_last && now - *_last < _interval) return false;
        _last = now;
        return true;
    }

private:
    Clock::duration _interval;
    std::optional<Clock::time_point> _last;
};

}  // namespace pellisar
