/*
 * Measures event loop stalls as the time between timer ticks. Starting clears the earlier results
 * and sets the reference time; each tick then records its gap and samples memory, and the results
 * stay readable after stopping.
 */
#include "loop_watch.h"

#include <algorithm>

#include "process_stats.h"

namespace pellisar::bench {

LoopWatch::LoopWatch(QObject* parent) : QObject(parent) {
    _timer.setTimerType(Qt::PreciseTimer);
    _timer.setInterval(TICK_MS);
    connect(&_timer, &QTimer::timeout, this, &LoopWatch::_tick);
}

void LoopWatch::start() {
    _longest = {};
    _gaps.clear();
    _tick_times.clear();
    _ticks = 0;
    _peak_rss_kb = read_process_stats().rss_kb;
    // Taken after the memory reading, so that its cost is not counted in the first gap.
    _last = Clock::now();
    _timer.start();
}

void LoopWatch::stop() {
    _timer.stop();
    // Closes the last gap by hand; a stall still open at the stop would otherwise go unrecorded.
    // This also adds one to the tick count.
    _tick();
}

void LoopWatch::_tick() {
    const Clock::time_point now = Clock::now();
    const Gap gap{now, std::chrono::duration<double, std::milli>(now - _last).count()};
    if (gap.ms > _longest.ms) _longest = gap;
    // Gaps of 20 ms or less are dropped, so gaps_over(5) still returns only those above 20.
    if (gap.ms > 2.0 * TICK_MS) _gaps.push_back(gap);
    _tick_times.push_back(now);
    _last = now;
    ++_ticks;
    _peak_rss_kb = std::max(_peak_rss_kb, read_process_stats().rss_kb);
}

std::vector<LoopWatch::Gap> LoopWatch::gaps_over(double ms) const {
    std::vector<Gap> out;
    for (const Gap& gap : _gaps)
        if (gap.ms > ms) out.push_back(gap);
    return out;
}

std::optional<LoopWatch::Clock::time_point> LoopWatch::first_tick_after(Clock::time_point t) const {
    // The binary search needs ascending times, which the steady clock gives.
    const auto found = std::lower_bound(_tick_times.begin(), _tick_times.end(), t);
    if (found == _tick_times.end()) return std::nullopt;
    return *found;
}

}  // namespace pellisar::bench
