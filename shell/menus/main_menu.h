#pragma once
// The application's main menu: a popup rebuilt from the current state on every
// about-to-show (File, Canvas, Audio, Help, System), so its check marks, recent lists
// and device lists are fresh and its style follows the live palette. It reaches the
// shell through MenuServices and the editor only through its signals and the providers
// the editor hands it; the menu itself writes only `check_updates_on_launch` and
// `tooltips_enabled`. It also runs the update check (at most one in flight).
// GUI thread only.

#include <QMenu>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "menus/menu_services.h"
#include "menus/update_checker.h"

namespace pellisar {

class MainMenu : public QMenu {
    Q_OBJECT

public:
    // The editor's view-preference map (the menu reads `canvas_dark_mode`).
    using UiStateProvider = std::function<nlohmann::ordered_json()>;
    // Device names in the audio library's order.
    using DeviceListProvider = std::function<std::vector<std::string>()>;
    // Why audio is unavailable (empty when it loaded).
    using AudioErrorProvider = std::function<std::string()>;

    // Connects the rebuild to about-to-show and the quit of the application to the
    // abort of a running check; builds no entry yet.
    explicit MainMenu(MenuServices services, QWidget* parent = nullptr);
    // Aborts a check still in flight: its answer is dropped, nothing is sent.
    ~MainMenu() override;

    // Providers; an empty one means none. Without an output-device provider the audio
    // facility counts as unavailable.
    void set_ui_state_provider(UiStateProvider provider);
    void set_audio_devices_provider(DeviceListProvider provider);
    void set_audio_inputs_provider(DeviceListProvider provider);
    void set_audio_error_provider(AudioErrorProvider provider);

    // Clears the previous build and adds every entry anew (about-to-show does this).
    void rebuild();

    // Starts one update check; does nothing while one is in flight. Silent: only log
    // lines, never `update_result`. With no update address: WARN unless silent.
    void check_for_updates(bool silent = false);
    bool update_check_in_flight() const { return _worker != nullptr; }
    // Drops the check in flight without an answer (also run when the application quits).
    void abort_update_check();

signals:
    void dark_mode_toggled(bool checked);
    void fit_to_content_requested();
    void about_requested();
    void open_user_folder_requested();
    void update_result(const QString& title, const QString& message, const QString& url);
    void file_action(const QString& action, const QString& payload);
    void audio_device_selected(const QString& name);
    void audio_input_selected(const QString& name);
    void buffer_size_selected(int size);

private:
    void _clear();
    void _build_file_menu();
    void _add_recent_menu(QMenu* file_menu, const QString& title, const std::string& setting_key,
                          const QString& action_key);
    void _build_canvas_menu();
    void _build_audio_menu();
    void _build_output_devices(QMenu* menu);
    void _build_input_devices(QMenu* menu);
    void _build_buffer_sizes(QMenu* menu);
    void _build_help_menu();
    void _build_system_menu();
    QMenu* _add_submenu(QMenu* into, const QString& title);
    void _add_device_entries(QMenu* menu, const std::vector<std::string>& names,
                             const QString& current, void (MainMenu::*signal)(const QString&));
    nlohmann::ordered_json _ui_state();
    std::string _audio_error();
    nlohmann::ordered_json _setting(const std::string& key, const nlohmann::ordered_json& fallback) const;
    void _store_setting(const std::string& key, const nlohmann::ordered_json& value);
    void _log(const std::string& message, const std::string& level) const;
    void _open_manual();
    void _on_update_finished(const nlohmann::ordered_json& document, const QString& error);

    MenuServices _services;
    UiStateProvider _ui_state_provider;
    DeviceListProvider _audio_devices_provider;
    DeviceListProvider _audio_inputs_provider;
    AudioErrorProvider _audio_error_provider;
    std::vector<QMenu*> _submenus;  // the top-level submenus of the current build
    QPointer<UpdateCheckerWorker> _worker;
    std::uint64_t _check_id = 0;  // raised by every start and abort
    bool _silent = false;
};

}  // namespace pellisar
