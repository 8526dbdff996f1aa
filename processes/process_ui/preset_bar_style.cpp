/*
 * Builds the preset row's style sheet from the object names the row gives its widgets and from the
 * palette colours. One shared rule covers the buttons and the field, and smaller rules after it
 * change single properties for some of them.
 */
#include "process_ui/preset_bar_style.h"

#include "app_constants/app_constants.h"
#include "theme/qss_text.h"

namespace pellisar {

namespace {

// The state carries its own colon: "QPushButton", "PresetBrowse" and ":hover" give
// "QPushButton#PresetBrowse:hover".
QString selector(const char* type, const char* object, const char* state = "") {
    return QLatin1String(type) + QLatin1Char('#') + QLatin1String(object) + QLatin1String(state);
}

}  // namespace

// The order of the rules matters. Between selectors of equal weight the later one wins, so the
// small buttons' padding and the field's darker background must follow the shared rule. The small
// buttons lose their side padding, which leaves their fixed width to the sign.
QString preset_bar_qss() {
    const QString browse = selector("QPushButton", PRESET_BROWSE_OBJECT);
    const QString small = selector("QPushButton", PRESET_SMALL_OBJECT);
    const QString field = selector("QLineEdit", PRESET_FIELD_OBJECT);
    return qss_rule(browse + QLatin1String(", ") + small + QLatin1String(", ") + field,
                    {{"background-color", COLOR_BG_MID.text()},
                     {"color", COLOR_TEXT_DEFAULT.text()},
                     {"border", qss_border(COLOR_BORDER_IDLE)},
                     {"border-radius", px(4)},
                     {"padding", px(4) + QLatin1Char(' ') + px(8)},
                     {"font-size", px(FONT_SIZE_BODY)}}) +
           qss_rule(browse, {{"text-align", QStringLiteral("left")}, {"font-weight", QStringLiteral("bold")}}) +
           qss_rule(small, {{"font-weight", QStringLiteral("bold")}, {"padding", px(4) + QLatin1Char(' ') + px(0)}}) +
           qss_rule(selector("QPushButton", PRESET_BROWSE_OBJECT, ":hover") + QLatin1String(", ") +
                        selector("QPushButton", PRESET_SMALL_OBJECT, ":hover"),
                    {{"background-color", COLOR_BG_HOVER.text()}}) +
           qss_rule(field, {{"background-color", COLOR_BG_DARK.text()}});
}

}  // namespace pellisar
