#pragma once
// A card's answer, handed on one turn of the event loop after the overlay's button
// handler has returned, so that it may start a modal job (a nested event loop of its
// own) from a clean stack. The answer reaches into whoever handed it over: it goes with
// `lifetime`, that owner, and never runs once the owner is gone, whether it went before
// the button was pressed or between the press and the next turn. GUI thread only.

#include <QPointer>

#include <functional>

class QObject;

namespace pellisar {

void answer_on_next_turn(const QPointer<QObject>& lifetime, std::function<void()> answer);

}  // namespace pellisar
