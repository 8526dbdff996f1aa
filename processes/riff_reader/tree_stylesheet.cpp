/*
 * Assembles one style sheet by concatenating a rule per selector, with colours and sizes taken
 * from the application's constants. The rules cover the tree itself, its items, their tick boxes,
 * the header sections and the vertical scroll bar. The result is a plain string, so a widget that
 * already has it keeps the old colours after a palette change until the sheet is built and set
 * again.
 */
#include "riff_reader/tree_stylesheet.h"

#include "app_constants/app_constants.h"
#include "theme/qss_text.h"

namespace pellisar {

namespace {

// A two-value padding: the first applies to top and bottom, the second to left and right.
QString spacing(int vertical, int horizontal) { return px(vertical) + QLatin1Char(' ') + px(horizontal); }

}  // namespace

QString tree_stylesheet() {
    // Some values depend on each other. The scroll bar is 10 wide and its handle has a margin of 2
    // on each side, which leaves 6, so the radius of 3 rounds the ends fully; changing one means
    // adjusting the others. The zero-height add-line and sub-line rules remove the arrow buttons.
    // The unchecked and checked indicators each bring their own border and fill, as a styled
    // indicator is no longer drawn by the native style.
    return qss_rule(QStringLiteral("QTreeView"), {{"background-color", COLOR_BG_DARK.text()},
                                                  {"color", COLOR_TEXT_DEFAULT.text()},
                                                  {"border", qss_border(COLOR_BORDER_IDLE)},
                                                  {"border-radius", px(4)},
                                                  {"font-size", px(FONT_SIZE_BODY)},
                                                  {"outline", QStringLiteral("none")}}) +
           qss_rule(QStringLiteral("QTreeView::item"), {{"padding", spacing(2, 4)}}) +
           qss_rule(QStringLiteral("QTreeView::item:selected"), {{"background-color", COLOR_AUDIO.text()}}) +
           // Tick boxes of checkable items, drawn like the application's check boxes: the
           // style's own box is all but invisible on the dark tree.
           qss_rule(QStringLiteral("QTreeView::indicator"),
                    {{"width", px(10)}, {"height", px(10)}, {"border-radius", px(2)}}) +
           qss_rule(QStringLiteral("QTreeView::indicator:unchecked"),
                    {{"border", qss_border(COLOR_TEXT_DIM)}, {"background-color", COLOR_HARDWARE_BG.text()}}) +
           qss_rule(QStringLiteral("QTreeView::indicator:checked"),
                    {{"border", qss_border(COLOR_CONTROL_DARK)}, {"background-color", COLOR_CONTROL.text()}}) +
           qss_rule(QStringLiteral("QHeaderView::section"), {{"background-color", COLOR_BG_MID.text()},
                                                             {"color", COLOR_TEXT_DEFAULT.text()},
                                                             {"border", QStringLiteral("none")},
                                                             {"border-bottom", qss_border(COLOR_BORDER_IDLE)},
                                                             {"padding", spacing(4, 6)},
                                                             {"font-weight", QStringLiteral("bold")}}) +
           qss_rule(QStringLiteral("QTreeView QScrollBar:vertical"),
                    {{"width", px(10)}, {"background", COLOR_BG_DARK.text()}, {"margin", px(0)}}) +
           qss_rule(QStringLiteral("QTreeView QScrollBar::handle:vertical"),
                    {{"background", COLOR_BORDER_IDLE.text()}, {"border-radius", px(3)}, {"margin", px(2)}}) +
           qss_rule(QStringLiteral("QTreeView QScrollBar::add-line:vertical, QTreeView QScrollBar::sub-line:vertical"),
                    {{"height", px(0)}, {"border", QStringLiteral("none")}, {"background", QStringLiteral("none")}});
}

}  // namespace pellisar
