#pragma once
// The two-row bar at the top of the editor. It holds no business logic: it reports what
// the user did through its signals and shows the state the editor pushes back through
// its setters, none of which emits. Row 1: menu, log, minimap, project and audio buttons,
// the transport cluster with its time readout, master volume, output meter, canvas zoom
// and About; row 2: Focus mode, zero-crossing snap, and the edit and process buttons of
// EDIT_BUTTONS and PROCESS_BUTTONS, whose clicks emit their command key. GUI thread only.

#include <QString>
#include <QWidget>

#include <filesystem>
#include <functional>
#include <map>
#include <span>
#include <string_view>
#include <vector>

#include "app_constants/palette.h"
#include "app_constants/type_scale_constants.h"
#include "theme/theme_hooks.h"
#include "toolbar/toolbar_tables.h"

class QHBoxLayout;
class QLabel;
class QPushButton;

namespace pellisar {

class AppContext;
class LevelMeter;
class ToolbarKnob;
class ZoomSlider;

class MainToolbar : public QWidget, public ThemeHook {
    Q_OBJECT

public:
    // Absolute path of a shipped resource (AppContext::resource_path).
    using ResourcePath = std::function<std::filesystem::path(std::string_view relative)>;

    // Builds row 1, then row 2, then themes itself once; the context gives the logo's path.
    explicit MainToolbar(AppContext& context, QWidget* parent = nullptr);
    explicit MainToolbar(const ResourcePath& resource_path, QWidget* parent = nullptr);

    // The zoom slider's range and value, set without `zoom_changed`.
    void set_zoom_range(int minimum, int maximum);
    void set_zoom_silent(int level);
    // Enables or disables the five transport buttons together.
    void set_engine_available(bool available);
    // Checks the play button while playing and shows the stop glyph in COLOR_ERROR with
    // "Stop Transport"; otherwise unchecks it with the play glyph and "Play Transport".
    void set_play_state(bool playing);
    void set_time_text(const QString& text);
    void set_snap_checked(bool checked);
    void set_minimap_checked(bool checked);
    void set_log_checked(bool checked);
    // Shows the mode without reporting it back.
    void set_focus_mode(bool on);
    // Keys without a button are ignored.
    void set_edit_action_enabled(const QString& key, bool enabled);
    void set_edit_actions_enabled(const std::map<QString, bool>& flags);

    // Restyles every listed separator and button, re-issues every glyph from the live
    // palette, and rebuilds the meter's palette.
    void _apply_theme() override;

    QPushButton* menu_btn = nullptr;
    QPushButton* log_btn = nullptr;
    QPushButton* minimap_btn = nullptr;
    QPushButton* project_new_btn = nullptr;
    QPushButton* project_open_btn = nullptr;
    QPushButton* project_save_btn = nullptr;
    QPushButton* project_save_as_btn = nullptr;
    QPushButton* save_all_btn = nullptr;
    QPushButton* audio_open_btn = nullptr;
    QPushButton* record_btn = nullptr;
    QPushButton* rewind_btn = nullptr;
    QPushButton* play_btn = nullptr;
    QPushButton* stop_btn = nullptr;
    QPushButton* loop_btn = nullptr;
    QPushButton* time_btn = nullptr;
    ToolbarKnob* vol_knob = nullptr;
    LevelMeter* meter = nullptr;
    ZoomSlider* zoom_slider = nullptr;
    QPushButton* about_btn = nullptr;
    QPushButton* focus_btn = nullptr;
    QPushButton* snap_btn = nullptr;
    // The buttons of EDIT_BUTTONS and PROCESS_BUTTONS by command key.
    std::map<QString, QPushButton*> edit_btns;

signals:
    void menu_clicked();
    void log_toggled(bool checked);
    void minimap_toggled(bool checked);
    void project_new_requested();
    void project_open_requested();
    void project_save_requested();
    void project_save_as_requested();
    void save_all_requested();
    void audio_open_requested();
    void record_toggled(bool checked);
    void rewind_clicked();
    void play_toggled(bool checked);
    void stop_clicked();
    void loop_toggled(bool checked);
    void time_format_toggled();
    void vol_changed(double volume);
    void zoom_changed(int level);
    void about_clicked();
    void focus_mode_toggled(bool checked);
    void snap_toggled(bool checked);
    void edit_action_requested(const QString& key);

private:
    enum class Look { Action, Toggle, OwnSheet };

    struct GlyphButton {
        QPushButton* button;
        const char* glyph;
        ColorEntry tint;
    };

    void _build_first_row(QHBoxLayout* row, const ResourcePath& resource_path);
    void _build_transport(QHBoxLayout* row);
    void _build_second_row(QHBoxLayout* row);
    void _add_table_rows(QHBoxLayout* row, std::span<const ToolbarButtonRow> rows);
    void _connect_signals();

    QPushButton* _add_button(QHBoxLayout* row, const QString& tooltip, Look look, bool checkable, int icon_size);
    QPushButton* _add_glyph_button(QHBoxLayout* row, const char* glyph, ColorEntry tint, const QString& tooltip,
                                   Look look, bool checkable = false, int icon_size = ICON_SIZE_MD);
    void _add_separator(QHBoxLayout* row);

    std::vector<QLabel*> _separators;
    std::vector<QPushButton*> _action_buttons;
    std::vector<QPushButton*> _toggle_buttons;
    std::vector<GlyphButton> _glyph_buttons;
    std::vector<QPushButton*> _transport;
    QLabel* _vol_label = nullptr;
};

}  // namespace pellisar
