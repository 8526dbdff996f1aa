// The focus view: its settings, a scene as large as its viewport, a file drop with a
// relative URL, zoom keys that ask for a waveform zoom, and wheel routing without canvas
// zoom.
#include <QDir>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>
#include <QWheelEvent>

#include "canvas/focus_view.h"
#include "nodes/wave_document.h"
#include "support/wav_fixture.h"
#include "test_canvas_support.h"
#include "waveform/waveform_item.h"
#include "waveform/waveform_signals.h"

namespace canvas_test {
namespace {

TEST(FocusView, SettingsAndBackground) {
    FocusView view;
    view.resize(400, 300);
    view.show();
    QApplication::processEvents();
    EXPECT_EQ(view.objectName(), "FocusView");
    EXPECT_EQ(view.frameShape(), QFrame::NoFrame);
    EXPECT_EQ(view.horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_EQ(view.verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_EQ(view.focusPolicy(), Qt::StrongFocus);
    EXPECT_EQ(view.dragMode(), QGraphicsView::NoDrag);
    EXPECT_TRUE(view.acceptDrops());
    ASSERT_NE(view.scene(), nullptr);
    EXPECT_EQ(view.scene()->parent(), &view);  // its own scene, owned by the view
    EXPECT_EQ(view.viewport()->grab().toImage().pixelColor(5, 5), QColor("#1a1a1a"));
}

TEST(FocusView, TheSceneFollowsTheViewportSize) {
    FocusView view;
    view.show();
    QSignalSpy resized(&view, &FocusView::viewport_resized);
    for (const QSize size : {QSize(640, 360), QSize(1000, 700)}) {
        view.resize(size);
        QApplication::processEvents();
        EXPECT_EQ(view.scene()->sceneRect(), QRectF(QPointF(0, 0), QSizeF(size)));
    }
    EXPECT_EQ(resized.size(), 2);
}

// A file dropped on the focus view with a relative URL is reported by its absolute path,
// as on the canvas.
TEST(FocusView, ADroppedRelativeFileUrlIsReportedAsAnAbsolutePath) {
    FocusView view;
    view.resize(400, 300);
    view.show();
    QApplication::processEvents();
    QSignalSpy files(&view, &NodeHostMixin::file_dropped);
    const auto mime = url_mime({"file:Takes/kick.wav"});
    const QPoint pos(200, 150);
    ASSERT_TRUE(drag_enter(view.viewport(), mime.get(), pos));
    ASSERT_TRUE(drag_move(view.viewport(), mime.get(), pos));
    EXPECT_TRUE(drop(view.viewport(), mime.get(), pos));
    ASSERT_EQ(files.size(), 1);
    EXPECT_EQ(files.at(0).at(0).toString().toStdString(), QDir::currentPath().toStdString() + "/Takes/kick.wav");
}

// Shown in a stack beside the hidden canvas, as the editor shows it: only the focus view
// answers the zoom keys, and it asks for a waveform zoom instead of zooming.
TEST(FocusView, ZoomKeysAskForAWaveformZoom) {
    QStackedWidget stack;
    auto* canvas = new WaveCanvas(QString());
    auto* view = new FocusView();
    stack.addWidget(canvas);
    stack.addWidget(view);
    stack.setCurrentWidget(view);
    stack.resize(800, 500);
    stack.show();
    stack.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&stack));
    QApplication::processEvents();
    const int canvas_level = canvas->zoom_level;

    QSignalSpy zoom(view, &FocusView::waveform_zoom_requested);
    QSignalSpy reset(view, &FocusView::waveform_zoom_reset_requested);
    struct Case {
        QKeySequence keys;
        double factor;
    };
    const Case cases[] = {{QKeySequence(Qt::Key_Plus), 1.25},
                          {QKeySequence(Qt::Key_Equal), 1.25},
                          {QKeySequence(QKeySequence::ZoomIn), 1.25},
                          {QKeySequence(Qt::Key_Minus), 0.8},
                          {QKeySequence(QKeySequence::ZoomOut), 0.8}};
    for (const Case& c : cases) {
        QTest::keySequence(view, c.keys);
        ASSERT_FALSE(zoom.isEmpty()) << c.keys.toString().toStdString();
        EXPECT_DOUBLE_EQ(zoom.takeLast().at(0).toDouble(), c.factor) << c.keys.toString().toStdString();
    }
    QTest::keySequence(view, QKeySequence(Qt::CTRL | Qt::Key_0));
    EXPECT_EQ(reset.size(), 1);
    EXPECT_EQ(canvas->zoom_level, canvas_level);
}

// A turn that reaches the real plot zooms or scrolls its view, which it reports.
TEST(FocusView, AltWheelIsSwallowedAndOtherTurnsReachTheWaveform) {
    test::WavFixtures wavs;
    WaveDocumentPtr doc = wavs.open("focus.wav", 2, 48000);
    NodeSignals node_hub;
    WaveformSignals wave_hub;
    FocusView view;
    view.resize(800, 400);
    view.show();
    QApplication::processEvents();
    auto* node = new WaveNodeItem(1, QStringLiteral("focus.wav"), node_hub, &wave_hub, 800, 400);
    view.scene()->addItem(node);
    node->set_full_bleed(true);
    node->set_document(*doc);
    const QPoint pos = view.mapFromScene(node->waveform()->mapToScene(QPointF(300, 100)));
    QSignalSpy views(&wave_hub, &WaveformSignals::view_changed);
    struct Case {
        Qt::KeyboardModifiers mods;
        int wheels;
    };
    for (const Case& c : {Case{Qt::AltModifier, 0}, Case{Qt::ControlModifier, 1}, Case{Qt::NoModifier, 1},
                          Case{Qt::AltModifier | Qt::ShiftModifier, 1}}) {
        ASSERT_TRUE(doc->set_view(20000, 30000) || doc->view().start == 20000);
        views.clear();
        QWheelEvent e(QPointF(pos), QPointF(view.viewport()->mapToGlobal(pos)), QPoint(), QPoint(0, 120),
                      Qt::NoButton, c.mods, Qt::NoScrollPhase, false);
        QApplication::sendEvent(view.viewport(), &e);
        EXPECT_EQ(views.count(), c.wheels) << int(c.mods);
    }
}

}  // namespace
}  // namespace canvas_test
