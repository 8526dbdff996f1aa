// The application style sheet and the house style sheets, built from the live palette.

#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QRegularExpression>
#include <QWidget>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "app_constants/app_constants.h"
#include "navigation/house_styles.h"
#include "theme/app_stylesheet.h"

namespace pellisar {
namespace {

// Builds the style sheets from the themable palette and compares their selectors, rule bodies and
// pixel sizes as text, then hands the sheets to Qt and collects what its parser reports. The
// palette is shared state, so the fixture remembers the values it finds, starts a test from the
// defaults and puts the old values back. A test changes an entry first and builds the sheet
// afterwards. The text helpers cut a sheet at its braces and keep inner spacing, so a change of
// spacing inside a rule fails a comparison too.
class StyleTest : public ::testing::Test {
protected:
    // Expected texts below spell out default colours such as #2e2e2e, so values left over from
    // elsewhere would fail them.
    void SetUp() override { reset_themable_to_defaults(); }
    void TearDown() override { restore_themable(_saved); }

    // An empty result from set_themable means the value was accepted. The function must return
    // void, because ASSERT_FALSE leaves it with a plain return on failure.
    static void set(const ColorEntry& entry, const char* value) {
        ASSERT_FALSE(set_themable(entry.id(), {QString::fromLatin1(value), 0.0}).has_value());
    }

private:
    // Filled while the fixture is constructed, which is before SetUp resets the palette, so it
    // holds the values from before the test.
    ThemableValues _saved = themable_values();
};

// The selectors of a sheet in order, whitespace as written.
std::vector<std::string> selectors_of(const QString& sheet) {
    std::vector<std::string> result;
    // Each piece is a selector, an opening brace and a body: "QLabel { color: red; }" yields
    // "QLabel { color: red; ". This relies on rules that do not nest braces.
    for (const QString& rule : sheet.split(QLatin1Char('}'), Qt::SkipEmptyParts)) {
        const QString selector = rule.section(QLatin1Char('{'), 0, 0).trimmed();
        // Whitespace after the last closing brace forms a piece of its own with an empty selector,
        // which is dropped here.
        if (!selector.isEmpty()) result.push_back(selector.toStdString());
    }
    return result;
}

// The body of the first rule whose selector is exactly `selector`.
QString body_of(const QString& sheet, const QString& selector) {
    for (const QString& rule : sheet.split(QLatin1Char('}'), Qt::SkipEmptyParts)) {
        // The comparison is exact, so "QPushButton" does not pick up the "QPushButton:hover" rule.
        // Section 1 to the end is all that follows the opening brace.
        if (rule.section(QLatin1Char('{'), 0, 0).trimmed() == selector) return rule.section(QLatin1Char('{'), 1).trimmed();
    }
    // A missing rule gives an empty string, the same as a rule with an empty body.
    return {};
}

// Gives the lowest int when the property is absent, so that absence differs from a real 0px and
// can itself be asserted.
int px_of(const QString& body, const char* property) {
    // The property must stand at the start or after a space or semicolon, so "width" does not
    // match inside "min-width". Group 2 is the number with its sign: "margin: -5px 0" gives -5,
    // the first value.
    const QRegularExpression pattern(QStringLiteral("(^|[ ;])%1: (-?\\d+)px").arg(QLatin1String(property)));
    const auto match = pattern.match(body);
    return match.hasMatch() ? match.captured(2).toInt() : std::numeric_limits<int>::min();
}

// Qt reports sheets it cannot parse through its message handler.
std::vector<std::string> parse_warnings_when_set(const QString& sheet) {
    // Qt's message handler is a plain function pointer, so the lambda below cannot capture
    // anything. A static pointer is how it reaches the local vector.
    static std::vector<std::string>* sink = nullptr;
    std::vector<std::string> warnings;
    sink = &warnings;
    const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& m) {
        if (sink) sink->push_back(m.toStdString());
    });
    {
        // The widgets live in an inner block, so they are destroyed while the handler is still
        // installed.
        QWidget host;
        host.setStyleSheet(sheet);
        QPushButton child(&host);
        // Polishing applies the sheet to a widget and would otherwise wait until the widget is
        // shown. The child button receives its parent's sheet as well.
        host.ensurePolished();
        child.ensurePolished();
    }
    qInstallMessageHandler(previous);
    // The pointer refers to a local vector, so it must not outlive this call.
    sink = nullptr;
    return warnings;
}

// Order is part of the behaviour: among equally specific rules that match, the later one wins. A
// pressed button under the mouse matches both :hover and :pressed, and :pressed has to come second
// to show.
TEST_F(StyleTest, ApplicationSheetHasItsRulesInOrder) {
    // A comma-separated group counts as one selector. Adjacent literals without a comma between
    // them join into one entry.
    const std::vector<std::string> expected = {
        "#MainAppWindow",
        "QWidget",
        "QLabel",
        "QLineEdit, QTextEdit, QPlainTextEdit, QComboBox, QPushButton",
        "QPushButton:hover",
        "QPushButton:pressed",
        "QPushButton:disabled",
        "QCheckBox",
        "QCheckBox::indicator",
        "QCheckBox::indicator:unchecked",
        "QCheckBox::indicator:checked",
        "QComboBox",
        "QComboBox QAbstractItemView",
        "QComboBox QAbstractItemView::item",
        "QComboBox QAbstractItemView::item:selected",
        "QComboBox QAbstractItemView::item:hover",
        "QComboBox QListView::item:hover",
        "QComboBox::drop-down",
        "QComboBox::down-arrow",
        "QComboBox QAbstractItemView QScrollBar:vertical",
        "QComboBox QAbstractItemView QScrollBar::handle:vertical",
        "QComboBox QAbstractItemView QScrollBar::handle:vertical:hover",
        "QComboBox QAbstractItemView QScrollBar::add-line:vertical, QComboBox QAbstractItemView "
        "QScrollBar::sub-line:vertical",
        "QComboBox QAbstractItemView QScrollBar::add-page:vertical, QComboBox QAbstractItemView "
        "QScrollBar::sub-page:vertical",
        "QSlider",
        "QSlider::groove:horizontal",
        "QSlider::handle:horizontal",
        "QScrollBar:vertical",
        "QScrollBar::handle:vertical",
        "QScrollBar::handle:vertical:hover",
        "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical",
        "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical",
        "QScrollBar:horizontal",
        "QScrollBar::handle:horizontal",
        "QScrollBar::handle:horizontal:hover",
        "QScrollBar::add-line:horizontal, QScrollBar::sub-line:horizontal",
        "QScrollBar::add-page:horizontal, QScrollBar::sub-page:horizontal",
        "QToolTip",
    };
    EXPECT_EQ(selectors_of(theme_qss()), expected);
}

// The changed colours must show up in both the window gradient and the plain widget rule, and the
// font name inside single quotes. The tooltip rule uses none of the changed entries and keeps its
// default text.
TEST_F(StyleTest, ApplicationSheetReadsTheLivePalette) {
    set(COLOR_AUDIO, "#123456");
    set(COLOR_BG_MID, "#202122");
    ASSERT_FALSE(set_themable(FONT_APP.id(), {QStringLiteral("DejaVu Serif"), 0.0}));
    const QString sheet = theme_qss();
    EXPECT_EQ(body_of(sheet, QStringLiteral("#MainAppWindow")),
              QStringLiteral("background: qlineargradient(spread: pad, x1: 0, y1: 0, x2: 1, y2: 6, "
                             "stop: 0 #202122, stop: 1 #123456);"));
    EXPECT_EQ(body_of(sheet, QStringLiteral("QWidget")),
              QStringLiteral("background-color: #202122; color: #ffffff; font-family: 'DejaVu Serif'; "
                             "font-size: 14px;"));
    EXPECT_EQ(body_of(sheet, QStringLiteral("QToolTip")),
              QStringLiteral("background-color: #3c3c3c; color: #f0f0f0; border: 1px solid #5c5c5c; "
                             "padding: 4px 6px; border-radius: 4px;"));
}

// The sheet is built anew at each call, so the second call shows the new colour without any
// refresh step.
TEST_F(StyleTest, MenuHighlightFollowsTheAudioColour) {
    EXPECT_EQ(body_of(menu_stylesheet(), QStringLiteral("QMenu::item:selected")),
              QStringLiteral("background-color: #2596be;"));
    set(COLOR_AUDIO, "#abcdef");
    EXPECT_EQ(body_of(menu_stylesheet(), QStringLiteral("QMenu::item:selected")),
              QStringLiteral("background-color: #abcdef;"));
    EXPECT_EQ(selectors_of(menu_stylesheet()),
              (std::vector<std::string>{"QMenu", "QMenu::item", "QMenu::item:selected", "QMenu::item:disabled",
                                        "QMenu::separator"}));
}

TEST_F(StyleTest, EverySheetParsesInQt) {
    set(COLOR_NODE_SEAM_SHADOW, "#5A000000");
    // The sheets are built here, after the colour above is set to an eight-digit value with alpha.
    const std::vector<std::pair<const char*, QString>> sheets = {
        {"theme_qss", theme_qss()},         {"menu_stylesheet", menu_stylesheet()},
        {"zoom_slider_qss", zoom_slider_qss(1.5)}, {"hscroll_qss", hscroll_qss(2.0)},
        {"_style_action", _style_action()}, {"_style_toggle", _style_toggle()},
        {"_style_dim_label", _style_dim_label()},
    };
    for (const auto& [name, sheet] : sheets) {
        // Comparing with an empty list, instead of testing for emptiness, makes a failure print
        // Qt's own messages.
        EXPECT_EQ(parse_warnings_when_set(sheet), std::vector<std::string>{}) << name;
    }
}

// The object name has to survive because the "#MainAppWindow" rule finds the window by it. The
// style is compared by pointer, so even an equal replacement would fail.
TEST_F(StyleTest, ApplyingTheSheetChangesNeitherStyleNorObjectName) {
    QWidget window;
    window.setObjectName(QStringLiteral("MainAppWindow"));
    QStyle* style_before = QApplication::style();
    apply_theme_stylesheet(&window);
    EXPECT_EQ(window.styleSheet(), theme_qss());
    EXPECT_EQ(window.objectName(), QStringLiteral("MainAppWindow"));
    EXPECT_EQ(QApplication::style(), style_before);
    apply_theme_stylesheet(nullptr);  // ignored
}

// Expected pixel sizes for one scale. The margin is stored positive and negated when compared.
struct SliderCase {
    double scale;
    int groove, groove_radius, handle, handle_radius, margin;
};

// Halves go to the even neighbour: at 1.125 the groove is 4 × 1.125 = 4.5, giving 4, and the
// handle 12 × 1.125 = 13.5, giving 14. Scale 0.5 and NaN give the sizes of 1.0, and infinity gives
// eight times those sizes, such as 4 to 32.
TEST_F(StyleTest, ZoomSliderScalesWithTiesToEven) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const std::vector<SliderCase> cases = {
        {1.0, 4, 2, 12, 6, 5},   {0.5, 4, 2, 12, 6, 5},     {1.125, 4, 2, 14, 7, 6},
        {2.0, 8, 4, 24, 12, 10}, {nan, 4, 2, 12, 6, 5},     {inf, 32, 16, 96, 48, 40},
    };
    for (const SliderCase& c : cases) {
        const QString sheet = zoom_slider_qss(c.scale);
        const QString groove = body_of(sheet, QStringLiteral("QSlider::groove:horizontal"));
        const QString handle = body_of(sheet, QStringLiteral("QSlider::handle:horizontal"));
        EXPECT_EQ(px_of(groove, "height"), c.groove) << c.scale;
        EXPECT_EQ(px_of(groove, "border-radius"), c.groove_radius) << c.scale;
        EXPECT_EQ(px_of(handle, "width"), c.handle) << c.scale;
        EXPECT_EQ(px_of(handle, "border-radius"), c.handle_radius) << c.scale;
        // The negative margin lets the handle reach beyond the thin groove.
        EXPECT_EQ(px_of(handle, "margin"), -c.margin) << c.scale;
    }
    // Compares the whole sheets, so colours and hover rules must agree as well as the sizes.
    EXPECT_EQ(zoom_slider_qss(0.5), zoom_slider_qss());
    EXPECT_EQ(body_of(zoom_slider_qss(), QStringLiteral("QSlider::handle:horizontal:hover")),
              QStringLiteral("background: #ffffff;"));
}

// The first radius belongs to the bar; the other three sizes belong to its handle.
struct ScrollCase {
    double scale;
    int radius, handle_radius, min_width, margin;
};

// At 1.125 the minimum width is 20 × 1.125 = 22.5, giving 22, and at 1.5 the handle radius is 3 ×
// 1.5 = 4.5, giving 4. Scale 0.25 gives the sizes of 1.0.
TEST_F(StyleTest, HorizontalScrollBarScalesWithTiesToEven) {
    const std::vector<ScrollCase> cases = {
        {1.0, 4, 3, 20, 2}, {0.25, 4, 3, 20, 2}, {1.125, 4, 3, 22, 2}, {1.5, 6, 4, 30, 3}, {2.0, 8, 6, 40, 4}};
    for (const ScrollCase& c : cases) {
        const QString sheet = hscroll_qss(c.scale);
        const QString bar = body_of(sheet, QStringLiteral("QScrollBar:horizontal"));
        const QString handle = body_of(sheet, QStringLiteral("QScrollBar::handle:horizontal"));
        EXPECT_EQ(px_of(bar, "border-radius"), c.radius) << c.scale;
        EXPECT_EQ(px_of(handle, "border-radius"), c.handle_radius) << c.scale;
        EXPECT_EQ(px_of(handle, "min-width"), c.min_width) << c.scale;
        EXPECT_EQ(px_of(handle, "margin"), c.margin) << c.scale;
        // This is px_of's answer for an absent property, so the bar rule must not set a height.
        EXPECT_EQ(px_of(bar, "height"), std::numeric_limits<int>::min()) << "the footer sizes the bar";
    }
}

// An action button darkens while pressed and a toggle while checked. Each sheet must lack the
// other's rule, which body_of reports as an empty body. The base and disabled rules are the same
// in both.
TEST_F(StyleTest, ToolbarButtonStylesDifferInTheirDownState) {
    const QString action = _style_action();
    const QString toggle = _style_toggle();
    EXPECT_EQ(body_of(action, QStringLiteral("QPushButton:pressed")), QStringLiteral("background-color: #1a1a1a;"));
    EXPECT_TRUE(body_of(action, QStringLiteral("QPushButton:checked")).isEmpty());
    EXPECT_EQ(body_of(toggle, QStringLiteral("QPushButton:checked")),
              QStringLiteral("background-color: #1a1a1a; border: 1px solid #5c5c5c;"));
    EXPECT_TRUE(body_of(toggle, QStringLiteral("QPushButton:pressed")).isEmpty());
    for (const QString& sheet : {action, toggle}) {
        EXPECT_EQ(body_of(sheet, QStringLiteral("QPushButton")),
                  QStringLiteral("background-color: #2e2e2e; border: 1px solid #5c5c5c; border-radius: 4px; "
                                 "padding: 0px;"));
        EXPECT_EQ(body_of(sheet, QStringLiteral("QPushButton:disabled")),
                  QStringLiteral("background-color: #2e2e2e; border: 1px solid #5c5c5c;"));
    }
}

// The text has no selector or braces, so body_of could not find anything in it and the whole
// string is compared.
TEST_F(StyleTest, DimLabelIsBareDeclarationsOfTheLiveDimColour) {
    EXPECT_EQ(_style_dim_label(), QStringLiteral("color: #ffffff; font-size: 11px; font-weight: bold;"));
    set(COLOR_TEXT_DIM, "#808080");
    EXPECT_EQ(_style_dim_label(), QStringLiteral("color: #808080; font-size: 11px; font-weight: bold;"));
}

}  // namespace
}  // namespace pellisar
