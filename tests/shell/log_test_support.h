#pragma once
// What the log suites share.

#include <QCoreApplication>
#include <QEvent>

namespace log_test {

// The queued lines, then the view's update that they queued in turn.
inline void deliver_log_lines() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
}

}  // namespace log_test
