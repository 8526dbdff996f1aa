#pragma once
// The stand-in editor the window hosts until the audio editor exists: the editor's host
// hooks and view preferences, the main menu with the launch update check, and the menu
// and log buttons, around an empty tool area. No document can be opened, so closing
// never has to ask. GUI thread only.

#include <string>

#include <QString>
#include <nlohmann/json.hpp>

#include "app/hosted_tool.h"
#include "menus/menu_services.h"

class QPushButton;
class QTimer;

namespace pellisar {

class MainMenu;

class ToolStub : public HostedTool {
    Q_OBJECT

public:
    // Builds the button row and the main menu (its addresses from `addresses`), sets the
    // window title and, on the first turn of the event loop, syncs the log button.
    ToolStub(AppContext& context, QWidget* parent, MenuAddresses addresses = {});

    // Applies `tool_state`, reports the logo's state, logs "{APP_SHORT_NAME} ready." and
    // schedules the silent update check UPDATE_CHECK_LAUNCH_DELAY_MS later when
    // `check_updates_on_launch` is true and an update address is set.
    void on_load() override;
    // Stands the timers down, drops an update check in flight and stores `tool_state`.
    void on_unload() override;
    // Nothing is ever unsaved here: on_ok at once.
    void confirm_unload(Callback on_ok, Callback on_cancel) override;
    void request_cancel() override {}
    void apply_theme_to_widgets() override;

    // The view preferences: canvas_dark_mode, time_format, snap_zero_crossing,
    // minimap_visible.
    nlohmann::ordered_json _get_tool_state() const;

    MainMenu* main_menu() const { return _menu; }
    QPushButton* menu_button() const { return _menu_btn; }
    QPushButton* log_button() const { return _log_btn; }
    bool launch_check_scheduled() const;
    bool shutting_down() const { return _shutting_down; }

    // Menu and button handlers (connected through guarded()).
    void _show_main_menu();
    void _on_log_toggled(bool show);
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
    void _schedule_tool_state_save();
    void _save_tool_state();

    // Wraps a handler so that an exception goes to AppContext::handle_exception with
    // `where`.
    template <class... Args>
    auto guarded(void (ToolStub::*handler)(Args...), std::string where) {
        return [this, handler, where = std::move(where)](Args... args) {
            try {
                (this->*handler)(args...);
            } catch (...) {
                _report(std::current_exception(), where);
            }
        };
    }

private:
    void _build();
    void _connect_signals();
    void _apply_tool_state(const nlohmann::ordered_json& state);
    void _report_logo();
    void _start_launch_check();
    void _report(const std::exception_ptr& exc, const std::string& where) const;

    AppContext& _context;
    MenuAddresses _addresses;
    MainMenu* _menu = nullptr;
    QPushButton* _menu_btn = nullptr;
    QPushButton* _log_btn = nullptr;
    QTimer* _state_timer = nullptr;
    QTimer* _launch_check_timer = nullptr;
    bool _shutting_down = false;

    bool _canvas_dark_mode = false;
    QString _time_format;
    bool _snap_zero_crossing = false;
    bool _minimap_visible = false;
};

// The window's default ToolFactory.
HostedTool* make_tool_stub(AppContext& context, QWidget* parent);

}  // namespace pellisar
