#include "main/result_pacer.h"

#include <QMetaObject>

#include <algorithm>

namespace pellisar {

ResultPacer::ResultPacer(int per_turn, QObject* parent) : QObject(parent), _per_turn(std::max(1, per_turn)) {}

void ResultPacer::post(std::function<void()> deliver) {
    _queue.push_back(std::move(deliver));
    _schedule();
}

// A queued call, not a timer: a turn runs when the loop next delivers posted events,
// after the timers and paints that became due.
void ResultPacer::_schedule() {
    if (_scheduled || _queue.empty()) return;
    _scheduled = true;
    QMetaObject::invokeMethod(this, [this] { _run_turn(); }, Qt::QueuedConnection);
}

void ResultPacer::_run_turn() {
    _scheduled = false;
    // Whatever a result does (post more, throw), what is left gets its turn.
    struct NextTurn {
        ResultPacer* pacer;
        ~NextTurn() { pacer->_schedule(); }
    } next_turn{this};
    for (int i = 0; i < _per_turn && !_queue.empty(); ++i) {
        const std::function<void()> deliver = std::move(_queue.front());
        _queue.pop_front();
        deliver();
    }
}

}  // namespace pellisar
