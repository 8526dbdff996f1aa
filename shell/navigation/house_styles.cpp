/*
 * Assembles Qt style sheet text for menus, a slider, a scroll bar, toolbar buttons and a label by
 * joining one rule per selector and state. Colours come from the palette constants at the moment
 * of the call. The slider and scroll bar first pass their scale through chrome_scale() and then
 * turn each base size into whole pixels with scaled(). The two button styles share a base and a
 * disabled block and differ in the state rule between them. Rule order matters, because Qt lets
 * the later of two equally specific rules win.
 */
#include "navigation/house_styles.h"

#include <algorithm>
#include <cmath>

#include "app_constants/app_constants.h"
#include "theme/qss_text.h"

namespace pellisar {

namespace {

// NaN has to be caught first: it compares false with both bounds, so std::clamp would hand it back
// and scaled() would cast NaN to int, which is undefined. A scale of 0.5 or minus infinity becomes
// 1.0, and 20 or plus infinity becomes 8.0.
double chrome_scale(double scale) {
    if (std::isnan(scale)) return 1.0;
    return std::clamp(scale, 1.0, HOUSE_STYLE_SCALE_MAX);
}

// Products round to the nearest whole number, exact halves to the even neighbour.
int scaled(double base, double s) { return static_cast<int>(std::nearbyint(base * s)); }

// The shared start of both button styles. The hover rule changes only the background, so border,
// radius and padding stay as the plain rule set them.
QString button_base() {
    return qss_rule(QStringLiteral("QPushButton"), {{"background-color", COLOR_BG_MID.text()},
                                                    {"border", qss_border(COLOR_BORDER_IDLE)},
                                                    {"border-radius", px(4)},
                                                    {"padding", px(0)}}) +
           qss_rule(QStringLiteral("QPushButton:hover"), {{"background-color", COLOR_BG_HOVER.text()}});
}

// Callers append this last, so a button that is disabled while also checked or hovered falls back
// to the idle background and border.
QString button_disabled() {
    return qss_rule(QStringLiteral("QPushButton:disabled"),
                    {{"background-color", COLOR_BG_MID.text()}, {"border", qss_border(COLOR_BORDER_IDLE)}});
}

}  // namespace

// With menu-scrollable on, a menu taller than the screen scrolls instead of spreading into
// columns. The disabled rule sets only the text colour, so it does not undo a background given by
// the selected rule.
QString menu_stylesheet() {
    return qss_rule(QStringLiteral("QMenu"), {{"background-color", COLOR_BG_MID.text()},
                                              {"color", COLOR_TEXT_DEFAULT.text()},
                                              {"border", qss_border(COLOR_BORDER_IDLE)},
                                              {"menu-scrollable", QStringLiteral("1")}}) +
           qss_rule(QStringLiteral("QMenu::item"), {{"padding", QStringLiteral("4px 20px 4px 20px")}}) +
           qss_rule(QStringLiteral("QMenu::item:selected"), {{"background-color", COLOR_AUDIO.text()}}) +
           qss_rule(QStringLiteral("QMenu::item:disabled"), {{"color", COLOR_TEXT_DISABLED.text()}}) +
           qss_rule(QStringLiteral("QMenu::separator"), {{"height", px(1)},
                                                         {"background-color", COLOR_BORDER_IDLE.text()},
                                                         {"margin", QStringLiteral("4px 0px 4px 0px")}});
}

QString zoom_slider_qss(double scale) {
    const double s = chrome_scale(scale);
    // Radii are halves of the already rounded sizes, cut by integer division. At s = 1.5 the
    // groove is 6 with radius 3, the handle 18 with radius 9, and the margin 7.5 rounds to 8.
    const int groove = scaled(4, s);
    const int handle = scaled(12, s);
    const int margin = scaled(5, s);
    return qss_rule(QStringLiteral("QSlider::groove:horizontal"), {{"border", qss_border(COLOR_BORDER_IDLE)},
                                                                   {"height", px(groove)},
                                                                   {"background", COLOR_BG_DARK.text()},
                                                                   {"border-radius", px(groove / 2)}}) +
           qss_rule(QStringLiteral("QSlider::handle:horizontal"), {{"background", COLOR_UI_LIGHT.text()},
                                                                   {"border", qss_border(COLOR_BORDER_IDLE)},
                                                                   {"width", px(handle)},
                                                                   {"margin", px(-margin) + QLatin1String(" 0")},
                                                                   {"border-radius", px(handle / 2)}}) +
           qss_rule(QStringLiteral("QSlider::handle:horizontal:hover"), {{"background", COLOR_ICON_BRIGHT.text()}});
}

// The minimum width keeps the handle large enough to grab when the range is very long. Zero-width
// line controls remove the arrow buttons, and page areas without a background let the bar's own
// show. At scale 1.5 the handle radius is 4.5, which rounds to the even 4, and its minimum width
// is 30.
QString hscroll_qss(double scale) {
    const double s = chrome_scale(scale);
    return qss_rule(QStringLiteral("QScrollBar:horizontal"), {{"background", COLOR_BG_DARK.text()},
                                                              {"border", qss_border(COLOR_BORDER_IDLE)},
                                                              {"border-radius", px(scaled(4, s))},
                                                              {"margin", px(0)}}) +
           qss_rule(QStringLiteral("QScrollBar::handle:horizontal"), {{"background", COLOR_BORDER_IDLE.text()},
                                                                      {"min-width", px(scaled(20, s))},
                                                                      {"border-radius", px(scaled(3, s))},
                                                                      {"margin", px(scaled(2, s))}}) +
           qss_rule(QStringLiteral("QScrollBar::handle:horizontal:hover"), {{"background", COLOR_BG_PRESSED.text()}}) +
           qss_rule(QStringLiteral("QScrollBar::add-line:horizontal, QScrollBar::sub-line:horizontal"),
                    {{"width", px(0)}}) +
           qss_rule(QStringLiteral("QScrollBar::add-page:horizontal, QScrollBar::sub-page:horizontal"),
                    {{"background", QStringLiteral("none")}});
}

// Pressed follows hover because a pressed button is normally hovered too; the other way round the
// press would not show.
QString _style_action() {
    return button_base() +
           qss_rule(QStringLiteral("QPushButton:pressed"), {{"background-color", COLOR_BG_DARK.text()}}) +
           button_disabled();
}

// Checked follows hover, so a button that is on keeps its dark background while the pointer is
// over it.
QString _style_toggle() {
    return button_base() +
           qss_rule(QStringLiteral("QPushButton:checked"),
                    {{"background-color", COLOR_BG_DARK.text()}, {"border", qss_border(COLOR_BORDER_IDLE)}}) +
           button_disabled();
}

// Having no selector, this text cannot be joined with the rule-based sheets above.
QString _style_dim_label() {
    return qss_declarations({{"color", COLOR_TEXT_DIM.text()},
                             {"font-size", px(FONT_SIZE_SMALL)},
                             {"font-weight", QStringLiteral("bold")}});
}

}  // namespace pellisar
