#pragma once
// Hands worker results to the editor a few per event-loop turn. Loads of many small
// files (a drop, a project's nodes) end almost together: handled in one turn, every
// document would be attached and every node window re-rendered before the loop could
// run a timer or paint. Results keep their order; a turn delivers at most `per_turn`
// of them and leaves the rest to the next turn. GUI thread only.

#include <QObject>

#include <cstddef>
#include <deque>
#include <functional>

namespace pellisar {

class ResultPacer : public QObject {
public:
    explicit ResultPacer(int per_turn, QObject* parent = nullptr);

    // Queues `deliver` behind the results still waiting; it runs in a later turn.
    void post(std::function<void()> deliver);
    // Drops every result still waiting (the editor is shutting down).
    void clear() { _queue.clear(); }
    size_t pending() const { return _queue.size(); }

private:
    void _schedule();
    void _run_turn();

    int _per_turn;
    bool _scheduled = false;
    std::deque<std::function<void()>> _queue;
};

}  // namespace pellisar
