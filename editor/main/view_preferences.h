#pragma once
// The editor's view preferences and the toggles that change them: the canvas's dark mode,
// the time readout's format, the zero-crossing snap and the minimap, stored as the
// `tool_state` setting through a debounced save; beside them the view toggles that store
// nothing (the log console, the zoom slider, Fit to Content). The time readout shows the
// transport's position in the chosen format. GUI thread only.

#include <QObject>
#include <QString>

#include <functional>

#include <nlohmann/json.hpp>

class QTimer;

namespace pellisar {

class AppContext;
class FocusMode;
class MainToolbar;
class Transport;
class WaveCanvas;

class ViewPreferences : public QObject {
    Q_OBJECT

public:
    // While `shutting_down` answers true a save is no longer scheduled.
    ViewPreferences(AppContext& context, WaveCanvas& canvas, MainToolbar& toolbar, FocusMode& focus,
                    Transport& transport, std::function<bool()> shutting_down, QObject* parent = nullptr);

    nlohmann::ordered_json _get_tool_state() const;
    void _set_tool_state(const nlohmann::ordered_json& state);
    void _load_settings();
    void _save_settings();
    void _schedule_settings_save();
    QTimer* settings_save_timer() const { return _settings_save_timer; }

    void _toggle_minimap(bool checked);
    void _toggle_dark_mode(bool checked);
    void _toggle_time_format();
    void _refresh_time_display();
    void _toggle_snap(bool checked);
    // The toolbar's snap to zero crossings, as it stands now.
    bool _snapping_zero_crossings() const { return _snap_zero_crossing; }

    void _toggle_logger(bool show);
    // The log button takes the console's state, and unchecks when the detached console
    // window is closed.
    void _sync_log_button();
    void _on_zoom_slider_changed(int level);
    void _sync_zoom_slider(int level);
    void _fit_to_content();

private:
    bool _minimap_on_screen() const;

    AppContext& _context;
    WaveCanvas& _canvas;
    MainToolbar& _toolbar;
    FocusMode& _focus;
    Transport& _transport;
    std::function<bool()> _shutting_down;
    QTimer* _settings_save_timer = nullptr;

    bool _dark_mode_enabled = false;
    QString _time_format;
    bool _snap_zero_crossing = false;
};

}  // namespace pellisar
