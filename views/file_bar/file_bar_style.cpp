/*
 * Builds one style sheet as text by joining rule strings for the strip, the pills and the pills'
 * buttons. The rules find their widgets by the object names set in FileBar and FilePill, and their
 * lit states by the dynamic properties dropActive and hovered, so a rename on either side silently
 * drops the styling. Colours are read from the palette during the call, so a palette change shows
 * only once the sheet is built and set again.
 */
#include "file_bar/file_bar_style.h"

#include "app_constants/palette.h"
#include "file_bar/file_bar_constants.h"
#include "navigation/house_styles.h"
#include "theme/qss_text.h"

namespace pellisar {

namespace {

const QString TRANSPARENT = QStringLiteral("transparent");
const QString NONE = QStringLiteral("none");

// The house scroll bar, made thin so that the pills keep their height within the fixed
// height of the strip while it scrolls.
QString scroll_bar_rules() {
    // The shared rules must come first: where selectors weigh the same, the later rule wins, so
    // these overrides take effect only after them. A height of 4 gives a radius of 4 / 2 = 2,
    // fully rounded ends.
    return hscroll_qss() +
           qss_rule(QStringLiteral("QScrollBar:horizontal"),
                    {{"height", px(FILE_BAR_SCROLL_BAR_HEIGHT)}, {"border", NONE}, {"border-radius", px(FILE_BAR_SCROLL_BAR_HEIGHT / 2)}}) +
           qss_rule(QStringLiteral("QScrollBar::handle:horizontal"),
                    {{"margin", px(0)}, {"border-radius", px(FILE_BAR_SCROLL_BAR_HEIGHT / 2)}});
}

// The scroll area, its content and Qt's own viewport widget are transparent, so the strip's
// background, and its change while a drop is lit, shows through them.
QString bar_rules() {
    return qss_rule(QStringLiteral("QWidget#FileBar"),
                    {{"background", COLOR_BG_DARK.text()}, {"border", NONE}, {"border-bottom", qss_border(COLOR_BORDER_IDLE)}}) +
           qss_rule(QStringLiteral("QWidget#FileBar[dropActive=\"true\"]"),
                    {{"background", COLOR_BG_HOVER.text()}, {"border-bottom", qss_border(COLOR_SELECTION)}}) +
           qss_rule(QStringLiteral("QScrollArea#FileBarScroll, QWidget#FileBarContent, QWidget#qt_scrollarea_viewport"),
                    {{"background", TRANSPARENT}, {"border", NONE}}) +
           scroll_bar_rules();
}

QString pill_rules() {
    const QString radius = px(FILE_BAR_PILL_RADIUS);
    // The transparent border keeps a pixel of frame around an idle pill. The hovered rule replaces
    // only the background; border and radius still come from the rule before it.
    return qss_rule(QStringLiteral("QWidget#FileTab"),
                    {{"background", TRANSPARENT}, {"border", QStringLiteral("1px solid transparent")}, {"border-radius", radius}}) +
           qss_rule(QStringLiteral("QWidget#FileTab[hovered=\"true\"]"), {{"background", COLOR_BG_HOVER.text()}}) +
           qss_rule(QStringLiteral("QWidget#CurrentFile"),
                    {{"background", COLOR_SELECTION.text()}, {"border", qss_border(COLOR_SELECTION)}, {"border-radius", radius}});
}

QString button_rules() {
    // The name stays transparent when hovered or pressed, leaving the pill's fill visible behind
    // it. The current pill's name colour is selected through two object names, so it outweighs the
    // plain and hovered colours.
    return qss_rule(QStringLiteral("QPushButton#FileName"),
                    {{"background", TRANSPARENT},
                     {"border", NONE},
                     {"color", COLOR_TEXT_DIM.text()},
                     {"font-weight", QStringLiteral("bold")},
                     {"font-size", px(FILE_BAR_FONT_PX)},
                     {"padding", px(FILE_BAR_NAME_PAD_Y) + QLatin1String(" 0px")}}) +
           qss_rule(QStringLiteral("QPushButton#FileName:hover, QPushButton#FileName:pressed"), {{"background", TRANSPARENT}}) +
           qss_rule(QStringLiteral("QPushButton#FileName[hovered=\"true\"]"), {{"color", COLOR_TEXT_DEFAULT.text()}}) +
           qss_rule(QStringLiteral("QWidget#CurrentFile QPushButton#FileName"), {{"color", COLOR_BG_DEEP.text()}}) +
           qss_rule(QStringLiteral("QToolButton#FileClose"),
                    {{"background", TRANSPARENT}, {"border", NONE}, {"border-radius", px(FILE_BAR_CLOSE_RADIUS)}, {"padding", px(0)}}) +
           qss_rule(QStringLiteral("QToolButton#FileClose:hover"), {{"background", COLOR_BG_PRESSED.text()}});
}

}  // namespace

QString file_bar_qss() { return bar_rules() + pill_rules() + button_rules(); }

}  // namespace pellisar
