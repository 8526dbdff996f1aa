#include "main/turn_pacer.h"

#include <QMetaObject>

#include <algorithm>
#include <utility>

namespace pellisar {

TurnPacer::TurnPacer(Budget budget, QObject* parent, Clock clock) : QObject(parent), _clock(std::move(clock)) {
    set_budget(budget);
    if (!_clock) _clock = [] { return std::chrono::steady_clock::now(); };
}

void TurnPacer::set_budget(Budget budget) {
    _budget = budget;
    _budget.windows_at_least = std::max(1, _budget.windows_at_least);
    _budget.results_at_least = std::max(1, _budget.results_at_least);
}

void TurnPacer::post(Lane lane, std::function<void()> piece) {
    _queue(lane).push_back(std::move(piece));
    _schedule();
}

void TurnPacer::run_or_post(Lane lane, std::function<void()> piece) {
    const bool behind_windows = lane == Lane::results && !_queue(Lane::windows).empty();
    if (behind_windows || !_queue(lane).empty() || !_room_in_turn(lane)) {
        post(lane, std::move(piece));
        return;
    }
    _open_turn();
    ++_turn->runs[static_cast<size_t>(lane)];
    piece();
}

void TurnPacer::run_all(Lane lane) {
    std::deque<std::function<void()>>& queue = _queue(lane);
    while (!queue.empty()) {
        const std::function<void()> piece = std::move(queue.front());
        queue.pop_front();
        piece();
    }
}

void TurnPacer::clear(Lane lane) {
    // Moved out first: a piece's captures may reach back here as they are destroyed.
    std::deque<std::function<void()>> dropped;
    dropped.swap(_queue(lane));
}

void TurnPacer::clear() {
    clear(Lane::windows);
    clear(Lane::results);
}

size_t TurnPacer::pending(Lane lane) const { return _queues[static_cast<size_t>(lane)].size(); }

bool TurnPacer::_room_in_turn(Lane lane) const {
    if (!_turn) return true;
    const int at_least = lane == Lane::windows ? _budget.windows_at_least : _budget.results_at_least;
    return _turn->runs[static_cast<size_t>(lane)] < at_least || _clock() - _turn->start < _budget.time;
}

// A turn opened outside `_run_turn` ends when the queued call runs in the next one.
void TurnPacer::_open_turn() {
    if (_turn) return;
    _turn = Turn{_clock(), {}};
    _schedule();
}

void TurnPacer::_run_lane(Lane lane) {
    std::deque<std::function<void()>>& queue = _queue(lane);
    while (!queue.empty() && _room_in_turn(lane)) {
        const std::function<void()> piece = std::move(queue.front());
        queue.pop_front();
        ++_turn->runs[static_cast<size_t>(lane)];
        piece();
    }
}

// A queued call, not a timer: a turn runs when the loop next delivers posted events,
// after the timers and paints that became due.
void TurnPacer::_schedule() {
    if (_scheduled) return;
    _scheduled = true;
    QMetaObject::invokeMethod(this, [this] { _run_turn(); }, Qt::QueuedConnection);
}

void TurnPacer::_run_turn() {
    _scheduled = false;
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
    _run_lane(Lane::windows);
    if (_queue(Lane::windows).empty()) _run_lane(Lane::results);
}

}  // namespace pellisar
