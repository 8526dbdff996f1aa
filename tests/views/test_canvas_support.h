#pragma once
// Shared by the canvas, focus view and node hosting tests: menu inspection, drag and drop
// events sent straight to a viewport, and a shown canvas at a known size and position.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QGraphicsScene>
#include <QMenu>
#include <QMimeData>
#include <QUrl>

#include <memory>
#include <vector>

#include "canvas/canvas_constants.h"
#include "canvas/wave_canvas.h"
#include "nodes_ui/node_signals.h"
#include "nodes_ui/wave_node_item.h"
#include "support/stub_node_item.h"

namespace canvas_test {

using namespace pellisar;
using test::StubNodeItem;
using test::StubWaveformItem;

// A row's label as the user reads it ("&&" shows as "&").
// The scene point at the middle of the canvas's viewport.
inline QPointF view_centre(const WaveCanvas& canvas) {
    return canvas.mapToScene(canvas.viewport()->rect().center());
}

inline QString shown_text(const QAction* action) { return QString(action->text()).replace("&&", "&"); }

// The action of that label in the menu or any submenu, or null.
inline QAction* find_action(const QMenu& menu, const QString& text) {
    for (QAction* action : menu.actions()) {
        if (shown_text(action) == text) return action;
        if (QMenu* sub = action->menu())
            if (QAction* found = find_action(*sub, text)) return found;
    }
    return nullptr;
}

// The rows of one menu level, separators as "-".
inline QStringList row_texts(const QMenu& menu) {
    QStringList rows;
    for (const QAction* action : menu.actions()) rows << (action->isSeparator() ? QStringLiteral("-") : shown_text(action));
    return rows;
}

inline QMenu* submenu(const QMenu& menu, const QString& title) {
    QAction* action = find_action(menu, title);
    return action ? action->menu() : nullptr;
}

inline std::unique_ptr<QMimeData> url_mime(const QStringList& urls) {
    auto mime = std::make_unique<QMimeData>();
    QList<QUrl> list;
    for (const QString& u : urls) list << QUrl(u);
    mime->setUrls(list);
    return mime;
}

// Drag events as Qt delivers them to a view's viewport; each returns whether it was accepted.
inline bool drag_enter(QWidget* viewport, const QMimeData* mime, QPoint pos) {
    QDragEnterEvent e(pos, Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &e);
    return e.isAccepted();
}
inline bool drag_move(QWidget* viewport, const QMimeData* mime, QPoint pos) {
    QDragMoveEvent e(pos, Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &e);
    return e.isAccepted();
}
inline void drag_leave(QWidget* viewport) {
    QDragLeaveEvent e;
    QApplication::sendEvent(viewport, &e);
}
inline bool drop(QWidget* viewport, const QMimeData* mime, QPoint pos) {
    QDropEvent e(QPointF(pos), Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &e);
    return e.isAccepted();
}
// A drag entering at `pos`: whether its move there was accepted (Qt lets only such a
// drag drop; Qt's scene accepts every entry by itself).
inline bool drag_to(QWidget* viewport, const QMimeData* mime, QPoint pos) {
    drag_enter(viewport, mime, pos);
    return drag_move(viewport, mime, pos);
}
// A whole drag ending at `pos`; whether the drop was taken.
inline bool drag_and_drop(QWidget* viewport, const QMimeData* mime, QPoint pos) {
    return drag_to(viewport, mime, pos) && drop(viewport, mime, pos);
}

// A shown, frameless canvas with a 1200 × 800 viewport at level 0, centred on
// (CANVAS_CENTER, CANVAS_CENTER), without watermark; node windows added by the tests.
class CanvasFixture : public ::testing::Test {
protected:
    CanvasFixture() : canvas(QString()) {
        canvas.setFrameShape(QFrame::NoFrame);
        canvas.resize(1200, 800);
        canvas.show();
        QApplication::processEvents();  // the launch framing
        canvas.reset_zoom();
        canvas.centerOn(CANVAS_CENTER, CANVAS_CENTER);
    }

    // A real node window, still loading (no document), as the editor first places it.
    WaveNodeItem* add_window(int id, QPointF pos, double w = 720, double h = 260) {
        auto* node = new WaveNodeItem(id, QStringLiteral("node"), node_hub, nullptr, w, h);
        node->setPos(pos);
        canvas.scene()->addItem(node);
        return node;
    }
    // A stand-in whose plot answers without a document (see stub_node_item.h).
    StubNodeItem* add_node(int id, QPointF pos, double w = 720, double h = 260) {
        auto* node = new StubNodeItem(id, pos, w, h);
        canvas.scene()->addItem(node);
        return node;
    }
    // The viewport point over a scene point.
    QPoint at(QPointF scene_pos) const { return canvas.mapFromScene(scene_pos); }
    // The viewport point over a node's waveform at item coordinates (x, y).
    QPoint on_waveform(const StubNodeItem* node, double x, double y = 60) const {
        return at(node->stub_waveform->mapToScene(QPointF(x, y)));
    }
    QWidget* viewport() { return canvas.viewport(); }

    NodeSignals node_hub;  // before the canvas: its node windows report here to the end
    WaveCanvas canvas;
};

}  // namespace canvas_test
