#pragma once
// The log console's two views, docked in the main window and detached in a window of its
// own, with exactly one of them active. Switching hides one view and shows the other,
// never moving a widget between windows; the activation callback points the log model at
// the active one. The console's mode, visibility and the detached window's geometry live
// in three settings. GUI thread only.

#include <functional>
#include <string>

#include <QObject>

namespace pellisar {

class LogView;
class SettingsManager;

class DockPair : public QObject {
    Q_OBJECT

public:
    using OnActivate = std::function<void(LogView* view)>;

    // Hides both views (the detached one becomes active) and connects each view's
    // pin_toggled to on_pin_toggled. The views and the store must outlive the pair.
    DockPair(LogView* detached, LogView* pinned, SettingsManager& settings, std::string key_pinned,
             std::string key_visible, std::string key_geometry, OnActivate on_activate = {},
             QObject* parent = nullptr);

    LogView* active() const { return _active; }
    bool is_pinned() const { return _pinned; }
    LogView* detached() const { return _detached; }
    LogView* pinned() const { return _pinned_view; }

    // Shows or hides the active view. A detached window that is shown is also raised and
    // activated, so it comes to the front from behind other applications' windows.
    void toggle(bool show);

    // Makes the pinned (true) or the detached view active; with `summon` also shows it.
    // Docking a visible detached window stores its geometry at once. (`switch` is a
    // keyword of the language.)
    void switch_to(bool pinned, bool summon);

    // The views' pin buttons: a change of mode is stored and the console is shown in the
    // new mode; the current mode changes nothing.
    void on_pin_toggled(bool pinned);

    // At start-up: the detached window's geometry, then a stored pinned mode with the
    // stored visibility. A detached console never opens by itself.
    void restore_from_settings();

    // At shutdown: mode, the active view's visibility and the detached window's geometry.
    void persist();

    // Whether the active view is shown (explicitly; a docked view counts while the main
    // window itself is not on screen yet).
    bool active_shown() const;

private:
    bool _read_flag(const std::string& key) const;
    void _store_detached_geometry();

    LogView* _detached;
    LogView* _pinned_view;
    SettingsManager& _settings;
    std::string _key_pinned;
    std::string _key_visible;
    std::string _key_geometry;
    OnActivate _on_activate;
    LogView* _active;
    bool _pinned = false;
};

}  // namespace pellisar
