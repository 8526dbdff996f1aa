// View state: the file bar, the stored view preferences with their debounced save, the
// toolbar's and the menu's view toggles, the time readout, the window title and the
// overlays (About, user folder, update result). Focus mode itself is FocusMode's.
#include <QFileInfo>
#include <QGraphicsScene>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "about/about_card.h"
#include "app/app_context.h"
#include "app/main_app_window.h"
#include "app_constants/app_constants.h"
#include "app_constants/services_constants.h"
#include "app_constants/window_constants.h"
#include "canvas/focus_view.h"
#include "canvas/wave_canvas.h"
#include "file_bar/file_bar.h"
#include "helpers_app/duration_text.h"
#include "helpers_app/file_manager.h"
#include "helpers_app/path_text.h"
#include "log_dock/dock_pair.h"
#include "logger/log_view.h"
#include "main/focus_mode.h"
#include "main/node_registry.h"
#include "main/pellisar_tool.h"
#include "main/transport.h"
#include "menus/main_menu.h"
#include "minimap/minimap_constants.h"
#include "minimap/minimap_view.h"
#include "nodes_ui/node_constants.h"
#include "nodes_ui/wave_node_item.h"
#include "overlay_ui/overlay_prompt.h"
#include "settings/settings_keys.h"
#include "toolbar/main_toolbar.h"
#include "version/app_version.h"
#include "waveform/waveform_item.h"

namespace pellisar {
namespace {

using Json = nlohmann::ordered_json;

// Only a real boolean counts: a stored 1 or "true" gives the fallback, as a missing key does.
bool flag_of(const Json& state, const char* key, bool fallback) {
    const auto found = state.find(key);
    return found != state.end() && found->is_boolean() ? found->get<bool>() : fallback;
}

}  // namespace

QWidget* PellisarTool::_blur_target() const { return _focus->_focus_view_for_mode(); }

// ---- file bar ----

void PellisarTool::_schedule_file_bar_refresh() { _file_bar_refresh_timer->start(); }

// While a hold is active the refresh is only noted as stale, so whoever releases the last hold can
// tell that one is due. Otherwise the bar is rebuilt in full from the registry, in the order the
// nodes were opened.
void PellisarTool::_refresh_file_bar() {
    if (_file_bar_holds > 0) {
        _file_bar_stale = true;
        return;
    }
    _file_bar_refresh_timer->stop();  // this refresh is the one a pending one would make
    std::vector<FileBarEntry> entries;
    for (const NodeRecord* record : _registry->_nodes_in_open_order()) {
        entries.push_back(FileBarEntry{record->node_id, record->label, record->doc && record->doc->dirty()});
    }
    _file_bar->set_files(entries, _registry->active_node_id());
}

// The viewport is mapped to the scene first, so zoom and scrolling are accounted for. Partial
// overlap is enough: a window with one corner on screen counts as shown.
bool PellisarTool::_shows_in_view(const QRectF& scene_rect) const {
    if (!_canvas) return false;
    return _canvas->mapToScene(_canvas->viewport()->rect()).boundingRect().intersects(scene_rect);
}

bool PellisarTool::_node_in_view(int node_id) const {
    const WaveNodeItem* item = _registry->item_of(node_id);
    return item && item->isVisible() && _shows_in_view(item->sceneBoundingRect());
}

void PellisarTool::_on_file_bar_clicked(int node_id) {
    // The bar is refreshed with a delay and can be held, so a click may arrive for a node that has
    // closed in the meantime.
    if (!_registry->contains(node_id)) return;
    // Activated before the view is arranged, so the focus layout runs with the clicked node as the
    // active one. Outside Focus mode the canvas is centred on it instead.
    _registry->_activate_node(node_id);
    if (_focus->focus_mode()) {
        _focus->_layout_focus();
    } else {
        _center_on_node(node_id);
    }
    _focus->_focus_view_for_mode()->setFocus();
}

void PellisarTool::_on_selection_dropped_to_bar(int source_node_id, qint64 start, qint64 end) {
    // A drop on the bar has no place on the canvas, so the middle of the visible area serves as
    // the drop point.
    const QPointF centre = _canvas->mapToScene(_canvas->viewport()->rect().center());
    const std::optional<int> made = _on_selection_dropped(source_node_id, start, end, centre);
    // No value means that the drop made no node, and the active node then stays as it is. In Focus
    // mode a new node is activated and laid out, since centring on the canvas wouldn't bring it up
    // there.
    if (made && _focus->focus_mode()) {
        _registry->_activate_node(*made);
        _focus->_layout_focus();
    }
}

// ---- stored preferences ----

bool PellisarTool::_minimap_on_screen() const { return !_focus->focus_mode() && !_canvas->minimap->isHidden(); }

// The keys written here are the ones _set_tool_state reads; a key changed in one must be changed
// in the other, or the preference falls back to its default at the next load.
Json PellisarTool::_get_tool_state() const {
    Json state = Json::object();
    state["canvas_dark_mode"] = _dark_mode_enabled;
    state["time_format"] = _time_format.toStdString();
    state["snap_zero_crossing"] = _snap_zero_crossing;
    // In Focus mode the minimap is only hidden for the mode: the user's choice is kept.
    state["minimap_visible"] = _focus->focus_mode() ? _focus->minimap_choice() : _minimap_on_screen();
    return state;
}

// Applies a whole state: a missing or mistyped key sets its default and doesn't keep the current
// value. For the time format, anything but the stored samples mode means hours, minutes and
// seconds.
void PellisarTool::_set_tool_state(const Json& state) {
    _dark_mode_enabled = flag_of(state, "canvas_dark_mode", false);
    _canvas->set_dark_mode(_dark_mode_enabled);
    const auto format = state.find("time_format");
    const bool samples =
        format != state.end() && format->is_string() && format->get<std::string>() == TIME_MODE_SAMPLES;
    _time_format = QString::fromLatin1(samples ? TIME_MODE_SAMPLES : TIME_MODE_HMS);
    _snap_zero_crossing = flag_of(state, "snap_zero_crossing", false);
    const bool minimap = flag_of(state, "minimap_visible", MINIMAP_DEFAULT_VISIBLE);
    {
        // The toolbar's signals are held back while its buttons are set, so loading the
        // preferences doesn't run the toggle handlers as if the user had clicked.
        const QSignalBlocker blocker(_toolbar);
        _toolbar->set_snap_checked(_snap_zero_crossing);
        if (_focus->focus_mode()) {
            // In Focus mode the minimap must stay hidden, so the loaded choice is handed to the
            // mode, from which _get_tool_state also reads it.
            _focus->set_minimap_choice(minimap);
        } else {
            _canvas->set_minimap_visible(minimap);
        }
        _toolbar->set_minimap_checked(_minimap_on_screen());
    }
    _refresh_time_display();
}

void PellisarTool::_load_settings() {
    try {
        const Json stored = _context.get_setting(SETTING_TOOL_STATE, Json::object());
        // Anything but a filled object becomes an empty one and is still applied, so a first start
        // sets the defaults on the canvas and toolbar too.
        _set_tool_state(stored.is_object() && !stored.empty() ? stored : Json::object());
    } catch (const std::exception& exc) {
        _context.log(std::string("Failed to load UI preferences: ") + exc.what(), LOG_LEVEL_WARN);
    }
}

void PellisarTool::_save_settings() {
    try {
        _context.set_setting(SETTING_TOOL_STATE, _get_tool_state());
    } catch (const std::exception& exc) {
        _context.log(std::string("Failed to save UI preferences: ") + exc.what(), LOG_LEVEL_WARN);
    }
}

// Each call restarts the timer, so a burst of changes ends in one save. During shutdown no timer
// is started, as it could fire into a tool being taken down.
void PellisarTool::_schedule_settings_save() {
    if (!_shutting_down) _settings_save_timer->start();
}

// ---- toggles ----

void PellisarTool::_show_main_menu() {
    QPushButton* button = _toolbar->menu_btn;
    _menu->popup(button->mapToGlobal(button->rect().bottomLeft()));
}

void PellisarTool::_toggle_logger(bool show) { _context.toggle_logger(show); }

// The button is set from the log's actual visibility, with its signals blocked so that the change
// isn't taken for a click and sent back to the log.
void PellisarTool::_sync_log_button() {
    {
        const QSignalBlocker blocker(_toolbar->log_btn);
        _toolbar->set_log_checked(_context.logger_visible());
    }
    if (auto* host = qobject_cast<MainAppWindow*>(window())) {
        if (LogView* detached = host->log_view_detached()) {
            connect(detached, &LogView::window_closed, _toolbar->log_btn, [this] {
                const QSignalBlocker blocker(_toolbar->log_btn);
                _toolbar->set_log_checked(false);
            });
        }
    }
    _schedule_settings_save();
}

void PellisarTool::_toggle_minimap(bool checked) {
    _canvas->set_minimap_visible(checked);
    {
        const QSignalBlocker blocker(_toolbar);
        // The button shows what the canvas ended up with and not the requested value, so the two
        // can't drift apart.
        _toolbar->set_minimap_checked(_minimap_on_screen());
    }
    _schedule_settings_save();
}

void PellisarTool::_on_zoom_slider_changed(int level) { _canvas->set_zoom(level); }

// The counterpart of _on_zoom_slider_changed: signals stay blocked so that a level coming from the
// canvas isn't sent back to it as a new zoom request.
void PellisarTool::_sync_zoom_slider(int level) {
    const QSignalBlocker blocker(_toolbar);
    _toolbar->set_zoom_silent(level);
}

void PellisarTool::_toggle_time_format() {
    // Any value other than the hours mode switches to it, so the toggle recovers from an
    // unexpected format.
    _time_format = QString::fromLatin1(_time_format == QLatin1String(TIME_MODE_HMS) ? TIME_MODE_SAMPLES : TIME_MODE_HMS);
    _refresh_time_display();
    _schedule_settings_save();
}

void PellisarTool::_refresh_time_display() {
    // Frames and rate both come from the transport, so the text stays right when the active
    // document has another sample rate than the one shown.
    _toolbar->set_time_text(
        QString::fromStdString(fmt_duration(_transport->transport_frames(), _transport->transport_sr(),
                                            _time_format.toStdString())));
}

void PellisarTool::_toggle_dark_mode(bool checked) {
    _dark_mode_enabled = checked;
    _canvas->set_dark_mode(checked);
    _schedule_settings_save();
}

void PellisarTool::_fit_to_content() {
    if (!_canvas->fit_to_content().ok) _context.log(std::string("Fit to Content: nothing on the canvas yet."));
}

// ---- window title ----

void PellisarTool::_show_title(const QString& project_name, bool dirty) {
    auto* host = qobject_cast<MainAppWindow*>(window());
    // The tool can sit in a window of another type, which has no project title to set.
    if (!host) return;
    host->set_project_title(project_name, dirty);
}


// ---- overlays ----

void PellisarTool::_show_about() {
    QString version = QStringLiteral("Version ") + QString::fromStdString(get_app_version());
    const QString channel = QString::fromUtf8(RELEASE_CHANNEL_TEXT);
    if (!channel.isEmpty()) version += QLatin1Char(' ') + channel;
    // A missing window or a ratio of zero falls back to 1.0, so the logo is never drawn for a zero
    // scale.
    const qreal dpr = window() ? window()->devicePixelRatioF() : 1.0;
    show_about(window(), to_qstring(_context.resource_path(ASSET_LOGO_SVG)), version, QString::fromUtf8(ABOUT_CREDITS),
               _addresses.website, _blur_target(), dpr > 0 ? dpr : 1.0);
}

void PellisarTool::_open_user_folder() {
    const std::filesystem::path& folder = _context.app_documents_dir;
    std::error_code ec;
    // A desktop that could not open it is reported as a missing folder is: nothing opened.
    if (!std::filesystem::is_directory(folder, ec) || !open_in_file_manager(folder, _folder_opener)) {
        _context.log("User folder not found: " + folder.string(), LOG_LEVEL_WARN);
        return;
    }
    _context.log("Opened user folder: " + folder.string());
}

void PellisarTool::_on_update_result(const QString& title, const QString& message, const QString& url) {
    auto* prompt = new OverlayPrompt(window(), _blur_target());
    std::vector<PromptButton> buttons;
    // Without an address there is nothing to download, so the prompt only needs confirming.
    if (url.isEmpty()) {
        buttons = {{QStringLiteral("OK"), QStringLiteral("ok"), QString::fromLatin1(OverlayPrompt::BUTTON_PRIMARY)}};
    } else {
        buttons = {
            {QStringLiteral("Dismiss"), QStringLiteral("dismiss"), QString::fromLatin1(OverlayPrompt::BUTTON_NEUTRAL)},
            {QStringLiteral("Download Update"), QStringLiteral("download"),
             QString::fromLatin1(OverlayPrompt::BUTTON_PRIMARY)}};
    }
    // The address is captured by value because the answer can come after this function has
    // returned. Dismiss and OK need no action here.
    prompt->show_prompt(title, message, buttons, [url](const QString& role) {
        if (role == QLatin1String("download")) open_url_on_desktop(QUrl(url));
    });
}

}  // namespace pellisar
