#include "overlay_ui/deferred_answer.h"

#include <QTimer>

namespace pellisar {

void answer_on_next_turn(const QPointer<QObject>& lifetime, std::function<void()> answer) {
    if (!lifetime || !answer) return;
    // The timer's context: destroying it before the timer fires drops the call.
    QTimer::singleShot(0, lifetime.data(), std::move(answer));
}

}  // namespace pellisar
