#pragma once
// The editor: the one widget the application window loads into its tool area. It keeps
// the AppContext for its whole life and reaches the window only through it, the window's
// set_project_title and the detached log view's window_closed. Construction builds its
// state, timers, widgets and the main menu, then makes every connection in one place
// (_connect_signals); the host then calls on_load once, confirm_unload from its close
// request and on_unload once before removing it. GUI thread only.
//
// In this form the tool area under the menu and log buttons is empty: no document can be
// opened, so closing never has to ask.

#include <string>

#include <QString>
#include <nlohmann/json.hpp>

#include "app/hosted_tool.h"
#include "menus/menu_services.h"

class QPushButton;
class QTimer;

namespace pellisar {

class MainMenu;

class PellisarTool : public HostedTool {
    Q_OBJECT

public:
    // Builds everything and connects it, sets the window title and, on the first turn of
    // the event loop, syncs the log button. The main menu's web addresses come from
    // `addresses` (the build's by default).
    explicit PellisarTool(AppContext& context, QWidget* parent = nullptr, MenuAddresses addresses = {});

    // Applies the stored `tool_state`, reports the logo's state, logs "{APP_SHORT_NAME}
    // ready." and schedules the silent update check UPDATE_CHECK_LAUNCH_DELAY_MS later
    // when `check_updates_on_launch` is true and an update address is set.
    void on_load() override;
    // Sets the shutting-down flag, stands the timers down, drops an update check in
    // flight and stores `tool_state` at once.
    void on_unload() override;
    // Nothing is ever unsaved yet: on_ok at once.
    void confirm_unload(Callback on_ok, Callback on_cancel) override;
    void apply_theme_to_widgets() override;

    // The view preferences: canvas_dark_mode, time_format, snap_zero_crossing,
    // minimap_visible.
    nlohmann::ordered_json _get_tool_state() const;

    MainMenu* main_menu() const { return _menu; }
    QPushButton* menu_button() const { return _menu_btn; }
    QPushButton* log_button() const { return _log_btn; }
    bool launch_check_scheduled() const;
    bool shutting_down() const { return _shutting_down; }

    // Handlers of the menu, the buttons and the timers.
    void _show_main_menu();
    void _toggle_logger(bool show);
    void _on_file_action(const QString& action, const QString& payload);
    void _on_update_result(const QString& title, const QString& message, const QString& url);
    void _show_about();
    void _open_user_folder();
    void _toggle_dark_mode(bool checked);
    void _fit_to_content();
    void _on_audio_device_selected(const QString& name);
    void _on_audio_input_selected(const QString& name);
    void _on_buffer_size_selected(int size);
    void _update_title();
    void _sync_log_button();
    // Restarts the UI-state save timer (a burst of changes saves once, at its end).
    void _schedule_settings_save();
    void _save_settings();

private:
    void _build_timers();
    void _build_layout();
    void _build_main_menu();
    void _connect_signals();
    void _connect_main_menu();
    void _connect_host_window();
    void _load_settings();
    void _report_logo();
    void _start_launch_check();

    AppContext& _context;
    MenuAddresses _addresses;
    bool _shutting_down = false;

    bool _canvas_dark_mode = false;
    QString _time_format;
    bool _snap_zero_crossing = false;
    bool _minimap_visible = false;

    QTimer* _settings_save_timer = nullptr;
    QTimer* _launch_check_timer = nullptr;
    QPushButton* _menu_btn = nullptr;
    QPushButton* _log_btn = nullptr;
    MainMenu* _menu = nullptr;
};

// The application's ToolFactory.
HostedTool* make_pellisar_tool(AppContext& context, QWidget* parent);

}  // namespace pellisar
