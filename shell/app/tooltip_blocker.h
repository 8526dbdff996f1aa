#pragma once
// The application-wide tooltip switch: an event filter on the application that reads
// `tooltips_enabled` at every tooltip event and swallows the event when it is false, so
// a change of the setting takes effect at the next hover. Every other event passes
// untouched. GUI thread only; cost per event: one comparison, plus one setting read per
// tooltip event.

#include <functional>
#include <string>

#include <QObject>
#include <nlohmann/json.hpp>

namespace pellisar {

class TooltipBlocker : public QObject {
    Q_OBJECT

public:
    // Reads a setting: (key, fallback) to its value, as SettingsManager::get does.
    using GetSetting =
        std::function<nlohmann::ordered_json(const std::string& key, const nlohmann::ordered_json& fallback)>;

    explicit TooltipBlocker(GetSetting get_setting, QObject* parent = nullptr);

    // True (swallowed) only for a tooltip event while `tooltips_enabled` reads false; a
    // read that fails, or a missing or non-boolean value, lets the tooltip through.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool _tooltips_enabled() const;

    GetSetting _get_setting;
};

}  // namespace pellisar
