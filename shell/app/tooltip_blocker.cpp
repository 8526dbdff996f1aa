/*
 * Decides for each tooltip event whether it goes on, counting a missing reader or one that throws
 * a standard exception as enabled.
 */
#include "app/tooltip_blocker.h"
#include "settings/settings_keys.h"

#include <exception>

#include <QEvent>

namespace pellisar {

TooltipBlocker::TooltipBlocker(GetSetting get_setting, QObject* parent)
    : QObject(parent), _get_setting(std::move(get_setting)) {}

bool TooltipBlocker::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::ToolTip && !_tooltips_enabled()) return true;
    return QObject::eventFilter(watched, event);
}

bool TooltipBlocker::_tooltips_enabled() const {
    if (!_get_setting) return true;
    try {
        const nlohmann::ordered_json value = _get_setting(SETTING_TOOLTIPS_ENABLED, true);
        // The type is tested first because get<bool> throws on other types; a stored 0 thus leaves
        // tooltips on.
        return !value.is_boolean() || value.get<bool>();
    } catch (const std::exception&) {
        return true;
    }
}

}  // namespace pellisar
