#pragma once
// Watches the GUI thread's event loop while a benchmark drives the editor: a 10 ms
// precise timer whose longest gap between two ticks is the longest stall of the loop,
// sampling the resident memory at every tick. GUI thread only.

#include <QObject>
#include <QTimer>

#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

namespace pellisar::bench {

class LoopWatch : public QObject {
public:
    using Clock = std::chrono::steady_clock;

    // A gap of the loop: when it ended, and how long it was.
    struct Gap {
        Clock::time_point end;
        double ms = 0.0;
    };

    static constexpr int TICK_MS = 10;

    explicit LoopWatch(QObject* parent = nullptr);

    // Starts a watch: gaps and memory peak from now.
    void start();
    void stop();

    double longest_gap_ms() const { return _longest.ms; }
    Clock::time_point longest_gap_end() const { return _longest.end; }
    // Gaps longer than `ms`, in order.
    std::vector<Gap> gaps_over(double ms) const;
    int64_t peak_rss_kb() const { return _peak_rss_kb; }
    int64_t ticks() const { return _ticks; }
    // The first tick at or after `t` (the loop's first turn after it), if any.
    std::optional<Clock::time_point> first_tick_after(Clock::time_point t) const;

private:
    void _tick();

    QTimer _timer;
    Clock::time_point _last;
    Gap _longest;
    std::vector<Gap> _gaps;  // every gap over two ticks
    std::vector<Clock::time_point> _tick_times;
    int64_t _peak_rss_kb = 0;
    int64_t _ticks = 0;
};

}  // namespace pellisar::bench
