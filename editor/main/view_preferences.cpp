/*
 * Holds the view preferences in memory, applies them to the canvas, the toolbar and Focus mode,
 * and keeps them as one JSON object in the settings. Loading goes through `_set_tool_state` and
 * saving through `_get_tool_state`, so a key has to appear in both. Toggling a stored preference
 * takes effect at once and arms a delayed save, so several toggles close together end in one
 * write. Button and slider states set from here run with signals blocked, so they are not taken
 * for user input.
 */
#include "main/view_preferences.h"

#include <QPushButton>
#include <QSignalBlocker>
#include <QTimer>

#include <exception>
#include <utility>

#include "app/app_context.h"
#include "main/editor_constants.h"
#include "minimap/minimap_constants.h"
#include "nodes_ui/node_constants.h"
#include "app_constants/services_constants.h"
#include "app_constants/window_constants.h"
#include "canvas/wave_canvas.h"
#include "helpers_app/duration_text.h"
#include "logger/log_view.h"
#include "main/focus_mode.h"
#include "main/transport.h"
#include "minimap/minimap_view.h"
#include "settings/setting_truth.h"
#include "settings/settings_keys.h"
#include "toolbar/main_toolbar.h"

namespace pellisar {
namespace {

using Json = nlohmann::ordered_json;

// A stored flag by its truth value, as every stored flag is read; a missing one takes its default.
bool flag_of(const Json& state, const char* key, bool fallback) {
    const auto found = state.find(key);
    return found != state.end() ? setting_truth(*found) : fallback;
}

}  // namespace

ViewPreferences::ViewPreferences(AppContext& context, WaveCanvas& canvas, MainToolbar& toolbar, FocusMode& focus,
                                 Transport& transport, std::function<bool()> shutting_down, QObject* parent)
    : QObject(parent),
      _context(context),
      _canvas(canvas),
      _toolbar(toolbar),
      _focus(focus),
      _transport(transport),
      _shutting_down(std::move(shutting_down)),
      _time_format(QString::fromLatin1(TIME_MODE_HMS)) {
    _settings_save_timer = new QTimer(this);
    _settings_save_timer->setSingleShot(true);
    _settings_save_timer->setInterval(TOOL_STATE_SAVE_DELAY_MS);
    connect(_settings_save_timer, &QTimer::timeout, this, &ViewPreferences::_save_settings);
}

// ---- stored preferences ----

bool ViewPreferences::_minimap_on_screen() const { return !_focus.focus_mode() && !_canvas.minimap->isHidden(); }

Json ViewPreferences::_get_tool_state() const {
    Json state = Json::object();
    state["canvas_dark_mode"] = _dark_mode_enabled;
    state["time_format"] = _time_format.toStdString();
    state["snap_zero_crossing"] = _snap_zero_crossing;
    // In Focus mode the minimap is only hidden for the mode: the user's choice is kept.
    state["minimap_visible"] = _focus.focus_mode() ? _focus.minimap_choice() : _minimap_on_screen();
    return state;
}

void ViewPreferences::_set_tool_state(const Json& state) {
    _dark_mode_enabled = flag_of(state, "canvas_dark_mode", false);
    _canvas.set_dark_mode(_dark_mode_enabled);
    const auto format = state.find("time_format");
    // The type is checked before `get`, which throws on a non-string; any text other than the
    // samples mode means HMS.
    const bool samples =
        format != state.end() && format->is_string() && format->get<std::string>() == TIME_MODE_SAMPLES;
    _time_format = QString::fromLatin1(samples ? TIME_MODE_SAMPLES : TIME_MODE_HMS);
    _snap_zero_crossing = flag_of(state, "snap_zero_crossing", false);
    const bool minimap = flag_of(state, "minimap_visible", MINIMAP_DEFAULT_VISIBLE);
    {
        const QSignalBlocker blocker(&_toolbar);
        _toolbar.set_snap_checked(_snap_zero_crossing);
        // In Focus mode the loaded value is only recorded as the user's choice, and the canvas
        // minimap is left as it is.
        if (_focus.focus_mode()) {
            _focus.set_minimap_choice(minimap);
        } else {
            _canvas.set_minimap_visible(minimap);
        }
        // Shows what is on screen, not the choice: with a stored true in Focus mode, the button
        // ends up unchecked.
        _toolbar.set_minimap_checked(_minimap_on_screen());
    }
    _refresh_time_display();
}

void ViewPreferences::_load_settings() {
    try {
        const Json stored = _context.get_setting(SETTING_TOOL_STATE, Json::object());
        // A missing, empty or non-object value still goes through as an empty object, so each
        // preference is reset to its default and applied.
        _set_tool_state(stored.is_object() && !stored.empty() ? stored : Json::object());
    } catch (const std::exception& exc) {
        _context.log(std::string("Failed to load UI preferences: ") + exc.what(), LOG_LEVEL_WARN);
    }
}

void ViewPreferences::_save_settings() {
    // A failed write is only logged; the state in memory stays, and the next scheduled save writes
    // it whole again.
    try {
        _context.set_setting(SETTING_TOOL_STATE, _get_tool_state());
    } catch (const std::exception& exc) {
        _context.log(std::string("Failed to save UI preferences: ") + exc.what(), LOG_LEVEL_WARN);
    }
}

void ViewPreferences::_schedule_settings_save() {
    // Starting a running timer restarts its delay, so the write comes only once the changes pause;
    // during shutdown none is armed.
    if (!_shutting_down()) _settings_save_timer->start(TOOL_STATE_SAVE_DELAY_MS);
}

// ---- toggles ----

void ViewPreferences::_toggle_logger(bool show) { _context.toggle_logger(show); }

void ViewPreferences::_sync_log_button() {
    {
        // Bringing the button in line with the logger must not count as a click on it.
        const QSignalBlocker blocker(_toolbar.log_btn);
        _toolbar.set_log_checked(_context.logger_visible());
    }
    if (LogView* detached = _context.log_view_detached()) {
        connect(detached, &LogView::window_closed, _toolbar.log_btn, [this] {
            const QSignalBlocker blocker(_toolbar.log_btn);
            _toolbar.set_log_checked(false);
        });
    }
    _schedule_settings_save();
}

void ViewPreferences::_toggle_minimap(bool checked) {
    _canvas.set_minimap_visible(checked);
    {
        const QSignalBlocker blocker(&_toolbar);
        // The button follows the minimap's actual state rather than `checked`, so in Focus mode it
        // comes back unchecked.
        _toolbar.set_minimap_checked(_minimap_on_screen());
    }
    _schedule_settings_save();
}

void ViewPreferences::_on_zoom_slider_changed(int level) { _canvas.set_zoom(level); }

void ViewPreferences::_sync_zoom_slider(int level) {
    // Keeps a level shown on the slider from coming back as a change made by the user.
    const QSignalBlocker blocker(&_toolbar);
    _toolbar.set_zoom_silent(level);
}

void ViewPreferences::_toggle_time_format() {
    _time_format = QString::fromLatin1(_time_format == QLatin1String(TIME_MODE_HMS) ? TIME_MODE_SAMPLES : TIME_MODE_HMS);
    _refresh_time_display();
    _schedule_settings_save();
}

void ViewPreferences::_refresh_time_display() {
    // Frame and rate are read from the transport at each call, so the same refresh serves a moved
    // readout and a changed format.
    _toolbar.set_time_text(QString::fromStdString(
        fmt_duration(_transport.transport_frames(), _transport.transport_sr(), _time_format.toStdString())));
}

void ViewPreferences::_toggle_dark_mode(bool checked) {
    _dark_mode_enabled = checked;
    _canvas.set_dark_mode(checked);
    _schedule_settings_save();
}

void ViewPreferences::_toggle_snap(bool checked) {
    _snap_zero_crossing = checked;
    _schedule_settings_save();
}

void ViewPreferences::_fit_to_content() {
    // A canvas with nothing to fit is reported in the log, not treated as an error.
    if (!_canvas.fit_to_content().ok) _context.log(std::string("Fit to Content: nothing on the canvas yet."));
}

}  // namespace pellisar
