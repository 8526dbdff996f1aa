#pragma once
// Hands the editor's node work to the event loop a share per turn. A drop of a thousand
// files, a project's nodes and the loads that end almost together would otherwise each
// be one long turn: every window built, or every document attached and its window
// re-rendered, before the loop could run a timer or paint.
//
// Two lanes, each keeping its order: new node windows, and worker results (load and scan
// ends). A result waits while a window is still to be made, and a turn runs one lane, so
// the windows of a batch all exist and are painted before the first of its documents is
// attached, as when they were made in one go.
// A turn runs, per lane, at least that lane's count and then more while the turn has
// spent less than its time budget (a zero budget: the count alone) and, for results,
// while it has run fewer than their cap; the rest waits for the next turn. The cap is for
// what a result costs after its turn: the loop paints the window it changed (its picture
// drawn anew, the windows it overlaps drawn again) and shows its log line, none of which
// the turn's own clock sees. A piece whose window shows in the view costs many times one
// out of view (the loop paints it after the turn), so a turn also stops, in either lane, at
// the next such piece once it has run its cap of them, even within the count. GUI thread
// only.

#include <QObject>

#include <array>
#include <chrono>
#include <cstddef>
#include <deque>
#include <functional>
#include <optional>

class QTimer;

namespace pellisar {

class TurnPacer : public QObject {
public:
    enum class Lane { windows = 0, results = 1 };
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    struct Budget {
        int windows_at_least = 1;
        int results_at_least = 1;
        std::chrono::microseconds time{0};  // the pacer's own work per turn, beyond the counts
        int results_at_most = 0;            // 0: no cap
        int in_view_at_most = 0;            // per lane, of the pieces posted as in view; 0: no cap
    };

    // `clock` measures the turns (the steady clock when empty).
    explicit TurnPacer(Budget budget, QObject* parent = nullptr, Clock clock = {});

    void set_budget(Budget budget);

    // Queues `piece` behind what waits in its lane; it runs in a later turn. `in_view`:
    // its work changes a window that shows in the view.
    void post(Lane lane, std::function<void()> piece, bool in_view = false);
    // Runs `piece` now when nothing waits in its lane and this turn's share of the lane is
    // not spent yet (what a person drops by hand opens in the turn it was dropped, up to
    // the cap of windows in view); otherwise queues it like `post`.
    void run_or_post(Lane lane, std::function<void()> piece, bool in_view = false);
    // Runs what waits in the lane now, in order (the layout is about to be read whole).
    void run_all(Lane lane);
    // Drops what waits in the lane, or in both.
    void clear(Lane lane);
    void clear();
    size_t pending(Lane lane) const;

private:
    struct Turn {
        std::chrono::steady_clock::time_point start;
        std::array<int, 2> runs{};
        std::array<int, 2> in_view_runs{};
    };
    struct Piece {
        std::function<void()> run;
        bool in_view = false;
    };

    std::deque<Piece>& _queue(Lane lane) { return _queues[static_cast<size_t>(lane)]; }
    bool _room_in_turn(Lane lane, bool in_view) const;
    void _count_run(Lane lane, bool in_view);
    void _open_turn();
    void _run_lane(Lane lane);
    void _schedule();
    void _run_turn();

    Budget _budget;
    Clock _clock;
    std::array<std::deque<Piece>, 2> _queues;
    std::optional<Turn> _turn;  // the turn whose share is being spent
    QTimer* _turn_timer;
};

}  // namespace pellisar
