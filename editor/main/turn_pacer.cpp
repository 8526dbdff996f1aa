#include "main/turn_pacer.h"

#include <QTimer>

#include <algorithm>
#include <utility>

namespace pellisar {

TurnPacer::TurnPacer(Budget budget, QObject* parent, Clock clock)
    : QObject(parent), _clock(std::move(clock)), _turn_timer(new QTimer(this)) {
    set_budget(budget);
    if (!_clock) _clock = [] { return std::chrono::steady_clock::now(); };
    _turn_timer->setSingleShot(true);
    _turn_timer->setInterval(0);
    connect(_turn_timer, &QTimer::timeout, this, &TurnPacer::_run_turn);
}

void TurnPacer::set_budget(Budget budget) {
    _budget = budget;
    _budget.windows_at_least = std::max(1, _budget.windows_at_least);
    _budget.results_at_least = std::max(1, _budget.results_at_least);
}

void TurnPacer::post(Lane lane, std::function<void()> piece, bool in_view) {
    _queue(lane).push_back(Piece{std::move(piece), in_view});
    _schedule();
}

void TurnPacer::run_or_post(Lane lane, std::function<void()> piece, bool in_view) {
    const bool behind_windows = lane == Lane::results && !_queue(Lane::windows).empty();
    if (behind_windows || !_queue(lane).empty() || !_room_in_turn(lane, in_view)) {
        post(lane, std::move(piece), in_view);
        return;
    }
    _open_turn();
    _count_run(lane, in_view);
    piece();
}

void TurnPacer::run_all(Lane lane) {
    std::deque<Piece>& queue = _queue(lane);
    while (!queue.empty()) {
        const std::function<void()> piece = std::move(queue.front().run);
        queue.pop_front();
        piece();
    }
}

void TurnPacer::clear(Lane lane) {
    // Moved out first: a piece's captures may reach back here as they are destroyed.
    std::deque<Piece> dropped;
    dropped.swap(_queue(lane));
}

void TurnPacer::clear() {
    clear(Lane::windows);
    clear(Lane::results);
}

size_t TurnPacer::pending(Lane lane) const { return _queues[static_cast<size_t>(lane)].size(); }

// The cap of pieces in view holds first, within the count too: the loop paints each of
// them after the turn, whichever way the turn was opened.
bool TurnPacer::_room_in_turn(Lane lane, bool in_view) const {
    if (!_turn) return true;
    const bool in_view_spent = in_view && _budget.in_view_at_most > 0 &&
                               _turn->in_view_runs[static_cast<size_t>(lane)] >= _budget.in_view_at_most;
    if (in_view_spent) return false;
    const int at_least = lane == Lane::windows ? _budget.windows_at_least : _budget.results_at_least;
    const int runs = _turn->runs[static_cast<size_t>(lane)];
    if (runs < at_least) return true;
    if (lane == Lane::results && _budget.results_at_most > 0 && runs >= _budget.results_at_most) return false;
    return _clock() - _turn->start < _budget.time;
}

void TurnPacer::_count_run(Lane lane, bool in_view) {
    ++_turn->runs[static_cast<size_t>(lane)];
    if (in_view) ++_turn->in_view_runs[static_cast<size_t>(lane)];
}

// A turn opened outside `_run_turn` ends when the queued call runs in the next one.
void TurnPacer::_open_turn() {
    if (_turn) return;
    _turn = Turn{_clock(), {}};
    _schedule();
}

void TurnPacer::_run_lane(Lane lane) {
    std::deque<Piece>& queue = _queue(lane);
    while (!queue.empty() && _room_in_turn(lane, queue.front().in_view)) {
        const Piece piece = std::move(queue.front());
        queue.pop_front();
        _count_run(lane, piece.in_view);
        piece.run();
    }
}

// A zero-interval timer, not a queued call: the next turn comes once the loop has
// delivered what was posted (the paints the last turn caused among them) and with the
// other timers that are due. Queued calls, always one waiting, would keep the loop's timers
// (the transport's tick, the recording poll) from firing for as long as work waits.
void TurnPacer::_schedule() {
    if (!_turn_timer->isActive()) _turn_timer->start();
}

void TurnPacer::_run_turn() {
    _turn = Turn{_clock(), {}};
    // Whatever a piece does (post more, throw), what is left gets its turn; with nothing
    // left the turn ends here.
    struct NextTurn {
        TurnPacer* pacer;
        ~NextTurn() {
            if (pacer->pending(Lane::windows) == 0 && pacer->pending(Lane::results) == 0) {
                pacer->_turn.reset();
            } else {
                pacer->_schedule();
            }
        }
    } next_turn{this};
    // A turn that made windows leaves the results to the next one: the loop paints the new
    // windows first, and a batch shows whole before any of its documents is attached.
    if (_queue(Lane::windows).empty()) {
        _run_lane(Lane::results);
    } else {
        _run_lane(Lane::windows);
    }
}

}  // namespace pellisar
