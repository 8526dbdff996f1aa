/*
 * Wraps Qt's Fusion style and answers one hint itself, the wait before a tooltip appears; other
 * hints go to the wrapped style.
 */
#include "app/tooltip_delay_style.h"

#include <QStyleFactory>

#include "app_constants/window_constants.h"

namespace pellisar {

// The proxy takes ownership of the created style.
TooltipDelayStyle::TooltipDelayStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

int TooltipDelayStyle::styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                                 QStyleHintReturn* return_data) const {
    if (hint == SH_ToolTip_WakeUpDelay) return TOOLTIP_DELAY_MS;
    return QProxyStyle::styleHint(hint, option, widget, return_data);
}

}  // namespace pellisar
