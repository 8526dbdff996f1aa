// Space and Escape in both node hosts, with and without a focused footer control.
#include <QGraphicsProxyWidget>
#include <QKeyEvent>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>

#include "canvas/focus_view.h"
#include "test_canvas_support.h"

namespace canvas_test {
namespace {

// A view of either kind, shown and active, holding one node window with a footer slider.
struct HostCase {
    const char* name;
    // A factory rather than a view, so the parameter stays copyable and each test builds a host of
    // its own.
    std::function<std::unique_ptr<NodeHostMixin>()> make;
};

class HostKeysTest : public ::testing::TestWithParam<HostCase> {
protected:
    HostKeysTest() : host(GetParam().make()) {
        host->resize(900, 600);
        host->show();
        host->activateWindow();
        // Keyboard focus needs an active window, so activation is awaited before the view takes
        // focus.
        EXPECT_TRUE(QTest::qWaitForWindowActive(host.get()));
        host->setFocus();
        // The scene owns the node once it is added, and the slider's proxy is a child of the node,
        // so both pointers here are plain observers.
        node = new StubNodeItem(4, host->mapToScene(QPoint(20, 20)), 400, 200);
        host->scene()->addItem(node);
        slider = new QGraphicsProxyWidget(node);
        slider->setWidget(new QSlider(Qt::Horizontal));
        slider->setPos(10, 180);
    }

    // Sends the event straight to the view, because a held key's auto-repeat flag has to be set by
    // hand on the QKeyEvent.
    void press_space(Qt::KeyboardModifiers mods = Qt::NoModifier, bool auto_repeat = false) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Space, mods, QStringLiteral(" "), auto_repeat);
        QApplication::sendEvent(host.get(), &press);
    }

    std::unique_ptr<NodeHostMixin> host;
    StubNodeItem* node;
    QGraphicsProxyWidget* slider;
};

TEST_P(HostKeysTest, OnlyAPlainFirstSpaceTogglesTheTransport) {
    QSignalSpy toggles(host.get(), &NodeHostMixin::transport_toggle_requested);
    press_space(Qt::ShiftModifier);
    press_space(Qt::ControlModifier);
    press_space(Qt::NoModifier, true);
    EXPECT_EQ(toggles.size(), 0);
    press_space();
    EXPECT_EQ(toggles.size(), 1);
}

TEST_P(HostKeysTest, AFocusedFooterControlKeepsSpaceAndTheFirstEscape) {
    QSignalSpy toggles(host.get(), &NodeHostMixin::transport_toggle_requested);
    node->setSelected(true);
    slider->setFocus();
    // Without real focus on the slider the zero count below would prove nothing, so the test stops
    // here.
    ASSERT_EQ(host->scene()->focusItem(), slider);
    press_space();
    EXPECT_EQ(toggles.size(), 0);

    QTest::keyClick(host.get(), Qt::Key_Escape);  // the view's Escape shortcut
    // Escape works in two stages: the first press only drops the focus and leaves the selection,
    // which hands Space back to the transport; the second clears the selection.
    EXPECT_EQ(host->scene()->focusItem(), nullptr);
    EXPECT_TRUE(node->isSelected());
    press_space();
    EXPECT_EQ(toggles.size(), 1);

    QTest::keyClick(host.get(), Qt::Key_Escape);
    EXPECT_FALSE(node->isSelected());
}

// The lambda's return value becomes the test name's suffix, as in
// OnlyAPlainFirstSpaceTogglesTheTransport/Canvas, so names must be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(
    BothViews, HostKeysTest,
    ::testing::Values(HostCase{"Canvas", [] { return std::unique_ptr<NodeHostMixin>(new WaveCanvas(QString())); }},
                      HostCase{"Focus", [] { return std::unique_ptr<NodeHostMixin>(new FocusView()); }}),
    [](const ::testing::TestParamInfo<HostCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace canvas_test
