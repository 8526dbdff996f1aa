/*
 * Builds the sheet as one string: each section function joins qss_rule blocks, reading the colours
 * through text() as it runs, and theme_qss joins the sections. Where two matching rules are
 * equally specific, Qt takes the later one, so the order of rules inside a section and of the
 * sections in theme_qss decides how widgets look. The broad QWidget rule therefore comes near the
 * start and the rules for single widget types follow it. The finished text holds plain values, so
 * after a palette change apply_theme_stylesheet has to be called again.
 */
#include "theme/app_stylesheet.h"

#include <QWidget>

#include "app_constants/app_constants.h"
#include "theme/qss_text.h"

namespace pellisar {

namespace {

// These strings are built during static initialisation, whose order between source files is not
// fixed, so theme_qss must not be called from another file's static initialiser.
const QString NONE_VALUE = QStringLiteral("none");
const QString TRANSPARENT_VALUE = QStringLiteral("transparent");
const QString FONT_PX_14 = QStringLiteral("14px");

// The #MainAppWindow rule comes first and still keeps its gradient, because an object name
// selector outranks the QWidget type selector. The QLabel rule has no such rank: it must stay
// after the QWidget rule, or labels would be filled with COLOR_BG_MID instead of showing what lies
// behind them.
QString window_and_widgets() {
    // The end point lies far below the box (y2 is 6, the box ends at 1), so only the start of the
    // blend is seen: the bottom right corner is at (1 + 6) / (1 + 36), about 0.19 of the way to
    // COLOR_AUDIO. A smaller y2 makes that colour stronger.
    const QString gradient = QStringLiteral(
                                 "qlineargradient(spread: pad, x1: 0, y1: 0, x2: 1, y2: 6, stop: 0 %1, stop: 1 %2)")
                                 .arg(COLOR_BG_MID.text(), COLOR_AUDIO.text());
    return qss_rule(QStringLiteral("#MainAppWindow"), {{"background", gradient}}) +
           qss_rule(QStringLiteral("QWidget"), {{"background-color", COLOR_BG_MID.text()},
                                                {"color", COLOR_TEXT_DEFAULT.text()},
                                                {"font-family", qss_quoted_family(font_app())},
                                                {"font-size", FONT_PX_14}}) +
           qss_rule(QStringLiteral("QLabel"), {{"background", TRANSPARENT_VALUE}});
}

// A pressed button is normally under the pointer too, so it matches both :hover and :pressed; the
// pressed rule has to come second to show. QComboBox gets its shared look here, and the later
// combo_boxes section overrides its padding.
QString fields_and_buttons() {
    return qss_rule(QStringLiteral("QLineEdit, QTextEdit, QPlainTextEdit, QComboBox, QPushButton"),
                    {{"background-color", COLOR_HARDWARE_BG.text()},
                     {"border", qss_border(COLOR_BORDER_IDLE)},
                     {"border-radius", px(4)},
                     {"padding", QStringLiteral("4px 8px")},
                     {"color", COLOR_TEXT_DEFAULT.text()},
                     {"font-size", FONT_PX_14},
                     {"selection-background-color", COLOR_BG_HOVER.text()},
                     {"selection-color", COLOR_TEXT_DEFAULT.text()}}) +
           qss_rule(QStringLiteral("QPushButton:hover"), {{"background-color", COLOR_BG_HOVER.text()}}) +
           qss_rule(QStringLiteral("QPushButton:pressed"), {{"background-color", COLOR_BG_PRESSED.text()}}) +
           qss_rule(QStringLiteral("QPushButton:disabled"), {{"background-color", COLOR_HARDWARE_BG.text()},
                                                             {"color", COLOR_TEXT_DISABLED.text()},
                                                             {"border", qss_border(COLOR_BORDER_IDLE)}});
}

// The width and height of an indicator leave out its border: 10px plus 1px on each side makes a
// 12px box, and the radius of 6px is half of that, so the indicator is a circle. Changing the size
// or the border means changing the radius with it.
QString check_boxes() {
    return qss_rule(QStringLiteral("QCheckBox"), {{"background", TRANSPARENT_VALUE},
                                                  {"color", COLOR_TEXT_DEFAULT.text()},
                                                  {"spacing", px(6)}}) +
           qss_rule(QStringLiteral("QCheckBox::indicator"),
                    {{"width", px(10)}, {"height", px(10)}, {"border-radius", px(6)}}) +
           qss_rule(QStringLiteral("QCheckBox::indicator:unchecked"),
                    {{"border", qss_border(COLOR_BORDER_IDLE)}, {"background-color", COLOR_HARDWARE_BG.text()}}) +
           qss_rule(QStringLiteral("QCheckBox::indicator:checked"),
                    {{"border", qss_border(COLOR_CONTROL_DARK)}, {"background-color", COLOR_CONTROL.text()}});
}

// The popup list is a descendant of the combo box, so these selectors reach it and leave other
// item views alone. The selected and the hovered row share COLOR_BG_HOVER, so moving by keyboard
// and by mouse looks the same. Both states restate the outline and border as none, to keep a focus
// frame from being drawn around the row.
QString combo_box_popup_items() {
    const QString view = QStringLiteral("QComboBox QAbstractItemView");
    return qss_rule(view, {{"background-color", COLOR_HARDWARE_BG.text()},
                           {"border", qss_border(COLOR_BORDER_IDLE)},
                           {"color", COLOR_TEXT_DEFAULT.text()},
                           {"font-size", FONT_PX_14},
                           {"outline", NONE_VALUE}}) +
           qss_rule(view + QLatin1String("::item"), {{"background-color", COLOR_HARDWARE_BG.text()},
                                                     {"color", COLOR_TEXT_DEFAULT.text()},
                                                     {"padding", px(5)},
                                                     {"outline", NONE_VALUE},
                                                     {"border", NONE_VALUE}}) +
           qss_rule(view + QLatin1String("::item:selected"), {{"background-color", COLOR_BG_HOVER.text()},
                                                              {"color", COLOR_TEXT_DEFAULT.text()},
                                                              {"outline", NONE_VALUE},
                                                              {"border", NONE_VALUE}}) +
           qss_rule(view + QLatin1String("::item:hover"), {{"background-color", COLOR_BG_HOVER.text()},
                                                           {"color", COLOR_TEXT_DEFAULT.text()},
                                                           {"outline", NONE_VALUE},
                                                           {"border", NONE_VALUE}}) +
           qss_rule(QStringLiteral("QComboBox QListView::item:hover"), {{"outline", NONE_VALUE}, {"border", NONE_VALUE}});
}

// These selectors name three widget types, which makes them more specific than the plain
// QScrollBar rules of scroll_bar. They win although those come later in the sheet, so a popup's
// vertical bar is 10px wide where other bars are 12px. The handle's 1px margin leaves it 8px wide
// inside the bar.
QString combo_box_popup_scroll_bar() {
    const QString bar = QStringLiteral("QComboBox QAbstractItemView QScrollBar");
    return qss_rule(bar + QLatin1String(":vertical"),
                    {{"background", COLOR_BG_MID.text()}, {"width", px(10)}, {"margin", px(0)}, {"border", NONE_VALUE}}) +
           qss_rule(bar + QLatin1String("::handle:vertical"), {{"background", COLOR_BORDER_IDLE.text()},
                                                               {"min-height", px(20)},
                                                               {"border-radius", px(3)},
                                                               {"margin", px(1)}}) +
           qss_rule(bar + QLatin1String("::handle:vertical:hover"), {{"background", COLOR_BG_PRESSED.text()}}) +
           qss_rule(bar + QLatin1String("::add-line:vertical, ") + bar + QLatin1String("::sub-line:vertical"),
                    {{"height", px(0)}}) +
           qss_rule(bar + QLatin1String("::add-page:vertical, ") + bar + QLatin1String("::sub-page:vertical"),
                    {{"background", NONE_VALUE}});
}

// Setting combobox-popup to 0 asks for a plain drop-down list instead of a menu-like popup, so a
// long list scrolls and the combo box's limit on visible items applies. The padding of 5px
// replaces the 4px 8px from fields_and_buttons only because this section comes later in theme_qss.
QString combo_boxes() {
    return qss_rule(QStringLiteral("QComboBox"),
                    {{"padding", px(5)}, {"border", qss_border(COLOR_BORDER_IDLE)}, {"combobox-popup", QStringLiteral("0")}}) +
           combo_box_popup_items() +
           qss_rule(QStringLiteral("QComboBox::drop-down"),
                    {{"background-color", COLOR_BORDER_IDLE.text()}, {"border-left", qss_border(COLOR_BORDER_IDLE)}}) +
           qss_rule(QStringLiteral("QComboBox::down-arrow"),
                    {{"width", px(10)}, {"height", px(10)}, {"color", COLOR_TEXT_DEFAULT.text()}}) +
           combo_box_popup_scroll_bar();
}

// The handle is laid out inside the groove, so the negative margin is what lets it stand out: the
// 4px groove plus 5px above and 5px below gives a height of 14px. The 12px width plus two 1px
// borders is 14px as well, so the handle is as wide as it is high. A new groove height needs a new
// margin.
QString sliders() {
    return qss_rule(QStringLiteral("QSlider"), {{"background", TRANSPARENT_VALUE}}) +
           qss_rule(QStringLiteral("QSlider::groove:horizontal"),
                    {{"background", COLOR_CONTROL.text()}, {"height", px(4)}, {"border-radius", px(4)}}) +
           qss_rule(QStringLiteral("QSlider::handle:horizontal"), {{"background", COLOR_CONTROL.text()},
                                                                   {"border", qss_border(COLOR_CONTROL_DARK)},
                                                                   {"width", px(12)},
                                                                   {"margin", QStringLiteral("-5px 0")},
                                                                   {"border-radius", px(5)}});
}

// The properties that differ between the two orientations of a scroll bar.
struct ScrollBarAxis {
    const char* orientation;  // "vertical" or "horizontal"
    const char* thickness;    // the bar's extent across its axis
    const char* handle_min;   // the handle's minimum length
    const char* line_extent;  // the extent that hides the arrow buttons
};

// The thickness and the line extent are opposite dimensions: a vertical bar is given a width,
// while its arrow buttons lose their height. The strings go into the sheet as they are, so they
// must be valid property names.
constexpr ScrollBarAxis VERTICAL{"vertical", "width", "min-height", "height"};
constexpr ScrollBarAxis HORIZONTAL{"horizontal", "height", "min-width", "width"};

// The fields of the axis serve as property names, so one body covers both orientations. VERTICAL
// gives "QScrollBar:vertical" with "width: 12px" and a handle with "min-height: 20px"; HORIZONTAL
// gives "height: 12px" and "min-width: 20px". The minimum length keeps the handle large enough to
// grab when the content is very long. In the paired selectors the widget name is repeated after
// the comma, since a comma starts a whole new selector.
QString scroll_bar(const ScrollBarAxis& axis) {
    const char* extent = axis.thickness;
    const char* length = axis.handle_min;
    const QString o = QLatin1String(axis.orientation);
    const QString bar = QStringLiteral("QScrollBar");
    return qss_rule(bar + QLatin1Char(':') + o,
                    {{"background", COLOR_BG_MID.text()}, {extent, px(12)}, {"margin", px(0)}, {"border", NONE_VALUE}}) +
           qss_rule(bar + QLatin1String("::handle:") + o,
                    {{"background", COLOR_BORDER_IDLE.text()}, {length, px(20)}, {"border-radius", px(5)}}) +
           qss_rule(bar + QLatin1String("::handle:") + o + QLatin1String(":hover"),
                    {{"background", COLOR_BG_PRESSED.text()}}) +
           qss_rule(bar + QLatin1String("::add-line:") + o + QLatin1String(", ") + bar + QLatin1String("::sub-line:") + o,
                    {{axis.line_extent, px(0)}}) +
           qss_rule(bar + QLatin1String("::add-page:") + o + QLatin1String(", ") + bar + QLatin1String("::sub-page:") + o,
                    {{"background", NONE_VALUE}});
}

// With two padding values the first is for top and bottom and the second for left and right, so
// the vertical constant has to come first.
QString tooltips() {
    return qss_rule(QStringLiteral("QToolTip"),
                    {{"background-color", COLOR_TOOLTIP_BG.text()},
                     {"color", COLOR_TOOLTIP_TEXT.text()},
                     {"border", qss_border(COLOR_TOOLTIP_BORDER)},
                     {"padding", px(TOOLTIP_PADDING_V) + QLatin1Char(' ') + px(TOOLTIP_PADDING_H)},
                     {"border-radius", px(TOOLTIP_BORDER_RADIUS)}});
}

}  // namespace

// window_and_widgets must stay first: its QWidget rule is as specific as a rule like QCheckBox or
// QSlider, and placed later it would paint over their transparent backgrounds.
QString theme_qss() {
    return window_and_widgets() + fields_and_buttons() + check_boxes() + combo_boxes() + sliders() +
           scroll_bar(VERTICAL) + scroll_bar(HORIZONTAL) + tooltips();
}

// Qt applies the sheet to the widget and all its descendants and restyles them, so one call on a
// window covers what is inside it.
void apply_theme_stylesheet(QWidget* top_level) {
    if (top_level) top_level->setStyleSheet(theme_qss());
}

}  // namespace pellisar
