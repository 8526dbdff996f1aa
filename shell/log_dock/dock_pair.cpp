/*
 * Keeps one of two log views active, with the mode in _pinned and the view in _active. Pin signals
 * and start-up both change the mode through switch_to, which updates the two together; toggle acts
 * on whichever view is then active. Settings are read at restore and written on a pin change, on
 * docking a visible detached window and in persist.
 */
#include "log_dock/dock_pair.h"

#include <optional>

#include "helpers_app/geometry_hex.h"
#include "logger/log_view.h"
#include "settings/setting_truth.h"
#include "settings/settings_manager.h"

namespace pellisar {

DockPair::DockPair(LogView* detached, LogView* pinned, SettingsManager& settings, std::string key_pinned,
                   std::string key_visible, std::string key_geometry, OnActivate on_activate, QObject* parent)
    : QObject(parent),
      _detached(detached),
      _pinned_view(pinned),
      _settings(settings),
      _key_pinned(std::move(key_pinned)),
      _key_visible(std::move(key_visible)),
      _key_geometry(std::move(key_geometry)),
      _on_activate(std::move(on_activate)),
      _active(detached) {
    // Neither hiding the views nor choosing the detached one calls the activation callback; that
    // runs only when switch_to changes the view.
    _detached->hide();
    _pinned_view->hide();
    connect(_detached, &LogView::pin_toggled, this, &DockPair::on_pin_toggled);
    connect(_pinned_view, &LogView::pin_toggled, this, &DockPair::on_pin_toggled);
}

void DockPair::toggle(bool show) {
    if (_pinned) {
        _active->setVisible(show);
        return;
    }
    if (!show) {
        _active->hide();
        return;
    }
    _active->show();
    _active->raise();
    _active->activateWindow();
}

void DockPair::switch_to(bool pinned, bool summon) {
    LogView* target = pinned ? _pinned_view : _detached;
    if (pinned == _pinned && target == _active) {
        if (summon) toggle(true);
        return;
    }
    // Has to come before the hide below, after which isVisible() would be false and the geometry
    // would not be stored.
    if (pinned && !_pinned && _detached->isVisible()) _store_detached_geometry();
    _active->hide();
    _active = target;
    _pinned = pinned;
    // Called after both fields are updated and before the view is shown, so active() and
    // is_pinned() already give the new answers inside the callback.
    if (_on_activate) _on_activate(_active);
    if (summon) toggle(true);
}

void DockPair::on_pin_toggled(bool pinned) {
    // A signal repeating the current mode neither writes the setting nor shows a hidden console.
    if (pinned == _pinned) return;
    _settings.set(_key_pinned, pinned);
    switch_to(pinned, true);
}

void DockPair::restore_from_settings() {
    const nlohmann::ordered_json geometry = _settings.get(_key_geometry, nullptr);
    // A missing or non-string value leaves the window's geometry as it was.
    if (geometry.is_string()) restore_geometry_hex(_detached, geometry.get<std::string>());
    const bool pinned = _read_flag(_key_pinned);
    const bool visible = _read_flag(_key_visible);
    // The stored visibility matters only for the pinned mode: stored as unpinned and visible, the
    // console still starts hidden.
    if (pinned) switch_to(true, visible);
}

void DockPair::persist() {
    _settings.set(_key_pinned, _pinned);
    _settings.set(_key_visible, active_shown());
    _store_detached_geometry();
}

// isHidden() looks at the view's own state, while isVisible() would also depend on its parents
// being shown.
bool DockPair::active_shown() const { return _active && !_active->isHidden(); }

bool DockPair::_read_flag(const std::string& key) const { return setting_truth(_settings.get(key, false)); }

void DockPair::_store_detached_geometry() {
    const std::optional<std::string> hex = geometry_to_hex(_detached);
    // Without a usable geometry the value stored earlier is kept.
    if (hex && !hex->empty()) _settings.set(_key_geometry, *hex);
}

}  // namespace pellisar
