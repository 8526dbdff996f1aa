/*
 * Assembles Qt style sheet text for the toolbar's transport buttons, time readout and separators.
 * The record and play sheets share a base with a hover rule, then add their own checked rule and
 * end with a shared disabled rule. These state selectors weigh the same, so the later rule wins
 * where two apply: checked beats hover, and disabled beats both. Colours are read during the call,
 * so a palette change needs the sheet built and set again.
 */
#include "toolbar/toolbar_styles.h"

#include "app_constants/app_constants.h"
#include "theme/qss_text.h"

namespace pellisar {

namespace {

const QString BUTTON = QStringLiteral("QPushButton");

// The padding-left entry refines the padding shorthand, which would reset it if it came later.
QString transport_rules(int left_padding) {
    return qss_rule(BUTTON, {{"background-color", COLOR_BG_MID.text()},
                             {"border", qss_border(COLOR_BORDER_IDLE)},
                             {"border-radius", px(4)},
                             {"padding", px(0)},
                             {"padding-left", px(left_padding)}}) +
           qss_rule(QStringLiteral("QPushButton:hover"), {{"background-color", COLOR_BG_HOVER.text()}});
}

// Sets no padding, so a play button that is both checked and disabled keeps the checked rule's 0.
QString transport_disabled() {
    return qss_rule(QStringLiteral("QPushButton:disabled"),
                    {{"background-color", COLOR_BG_MID.text()}, {"border", qss_border(COLOR_BORDER_IDLE)}});
}

}  // namespace

QString record_button_qss() {
    return transport_rules(0) +
           qss_rule(QStringLiteral("QPushButton:checked"),
                    {{"background-color", COLOR_ERROR.text()}, {"border", qss_border(COLOR_ERROR)}}) +
           transport_disabled();
}

QString play_button_qss() {
    // The 2 px left padding shifts the play glyph right; the checked state, when the toolbar shows
    // the stop glyph, goes back to 0.
    return transport_rules(2) +
           qss_rule(QStringLiteral("QPushButton:checked"), {{"background-color", COLOR_BG_DARK.text()},
                                                            {"border", qss_border(COLOR_ERROR)},
                                                            {"padding-left", px(0)}}) +
           transport_disabled();
}

QString time_readout_qss() {
    return qss_rule(BUTTON, {{"background-color", COLOR_BG_DARK.text()},
                             {"color", COLOR_TEXT_DEFAULT.text()},
                             {"border", qss_border(COLOR_BORDER_IDLE)},
                             {"border-radius", px(4)},
                             {"padding", QStringLiteral("0px 6px")},
                             {"font-family", qss_quoted_family(font_mono())},
                             {"font-size", px(FONT_SIZE_BODY)}}) +
           qss_rule(QStringLiteral("QPushButton:hover"), {{"color", COLOR_TEXT_BRIGHT.text()}});
}

QString separator_qss() {
    return qss_declarations({{"color", COLOR_HARDWARE_BG.text()}, {"font-weight", QStringLiteral("bold")}});
}

}  // namespace pellisar
