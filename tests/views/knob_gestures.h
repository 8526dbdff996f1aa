#pragma once
// Mouse gestures on a knob widget for the knob tests: a vertical drag in steps, a
// double-click and a wheel turn, sent as the window system would.

#include <QApplication>
#include <QTest>
#include <QWheelEvent>
#include <QWidget>

#include <initializer_list>

namespace knob_test {

// Presses the left button at `press_y`, moves through `ys` with it held, releases at the last.
inline void drag(QWidget* knob, int press_y, std::initializer_list<int> ys) {
    const int x = knob->width() / 2;
    QTest::mousePress(knob, Qt::LeftButton, {}, QPoint(x, press_y));
    int last = press_y;
    for (int y : ys) {
        QTest::mouseMove(knob, QPoint(x, y));
        last = y;
    }
    QTest::mouseRelease(knob, Qt::LeftButton, {}, QPoint(x, last));
}

inline void double_click(QWidget* knob, Qt::MouseButton button = Qt::LeftButton) {
    const QPoint centre(knob->width() / 2, knob->height() / 2);
    QTest::mousePress(knob, button, {}, centre);
    QTest::mouseRelease(knob, button, {}, centre);
    QTest::mouseDClick(knob, button, {}, centre);
    QTest::mouseRelease(knob, button, {}, centre);
}

// Whether the widget took the turn.
inline bool wheel(QWidget* knob, int angle_delta) {
    const QPointF centre(knob->width() / 2.0, knob->height() / 2.0);
    QWheelEvent event(centre, knob->mapToGlobal(centre), QPoint(), QPoint(0, angle_delta), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(knob, &event);
    return event.isAccepted();
}

}  // namespace knob_test
