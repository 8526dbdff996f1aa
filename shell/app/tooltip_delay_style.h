#pragma once
// The application style: Qt's Fusion style behind a proxy that answers the tooltip
// wake-up delay with TOOLTIP_DELAY_MS and passes every other hint on. Set once as the
// application style (style sheets wrap it, they never replace it). GUI thread only.

#include <QProxyStyle>

namespace pellisar {

class TooltipDelayStyle : public QProxyStyle {
    Q_OBJECT

public:
    // Wraps a fresh Fusion style (Qt's default style when Fusion is not available).
    TooltipDelayStyle();

    int styleHint(StyleHint hint, const QStyleOption* option = nullptr, const QWidget* widget = nullptr,
                  QStyleHintReturn* return_data = nullptr) const override;
};

}  // namespace pellisar
