/*
 * Builds the two rows of controls, passes their signals on as the toolbar's own, and offers
 * setters through which the owner writes state back. It carries out none of the requested actions
 * itself. The helpers that add controls also file them in lists by look, glyph or role, and the
 * theme pass and the group setters later walk those lists. The constructor therefore has to build
 * both rows before it connects or styles anything. State written by the owner must not come back
 * as a user request, so each setter either blocks signals or writes to a button whose setChecked
 * triggers none of the toolbar's own signals.
 */
#include "toolbar/main_toolbar.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

#include "app/app_context.h"
#include "app_constants/app_constants.h"
#include "app_constants/services_constants.h"
#include "icons/glyph_icon.h"
#include "knob/knob_constants.h"
#include "knob/knob_travel.h"
#include "meter/level_meter.h"
#include "navigation/house_styles.h"
#include "knob/toolbar_knob.h"
#include "settings/settings_constants.h"
#include "toolbar/toolbar_icons.h"
#include "toolbar/toolbar_styles.h"
#include "toolbar/zoom_slider.h"

namespace pellisar {

namespace {

QString toolbar_text(const char* utf8) { return QString::fromUtf8(utf8); }

// Rounded first and then printed without decimals, so 74.6 ends the tooltip as "75%".
QString volume_tooltip(double volume) {
    return toolbar_text(VOL_TOOLTIP_PREFIX) + QString::number(round_half_even(volume), 'f', 0) + QLatin1Char('%');
}

// Stacks two glyphs in two colours, which an entry of _glyph_buttons with its one glyph and one
// tint cannot describe; _apply_theme therefore sets this icon separately.
QIcon save_all_icon() {
    return stacked_glyph_icon(ICON_SAVE_ALL_BASE, COLOR_UI_LIGHT, ICON_SAVE_ALL_BADGE, COLOR_CONTROL,
                              ICON_SAVE_ALL_BADGE_SCALE, ICON_SAVE_ALL_BADGE_OFFSET);
}

// The row has no parent yet; addLayout in the constructor hands it to the outer layout, which
// alone supplies the toolbar's margins.
QHBoxLayout* bare_row() {
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    return row;
}

}  // namespace

// The lambda holds the context by reference, which is enough because it is called only during
// construction, to find the logo.
MainToolbar::MainToolbar(AppContext& context, QWidget* parent)
    : MainToolbar([&context](std::string_view relative) { return context.resource_path(relative); }, parent) {}

MainToolbar::MainToolbar(const ResourcePath& resource_path, QWidget* parent) : QWidget(parent) {
    auto* rows = new QVBoxLayout(this);
    rows->setContentsMargins(TOOLBAR_MARGINS.left, TOOLBAR_MARGINS.top, TOOLBAR_MARGINS.right,
                             TOOLBAR_MARGINS.bottom);
    rows->setSpacing(TOOLBAR_ROW_SPACING);
    QHBoxLayout* first = bare_row();
    QHBoxLayout* second = bare_row();
    rows->addLayout(first);
    rows->addLayout(second);
    // The rows come first because connecting dereferences the button pointers and styling walks
    // the lists filled here. The theme pass comes last and also gives the glyph buttons their
    // first icons.
    _build_first_row(first, resource_path);
    _build_second_row(second);
    _connect_signals();
    _apply_theme();
}

QPushButton* MainToolbar::_add_button(QHBoxLayout* row, const QString& tooltip, Look look, bool checkable,
                                      int icon_size) {
    auto* button = new QPushButton(this);
    button->setFixedSize(BTN_SIZE_SQ, BTN_SIZE_SQ);
    button->setIconSize(QSize(icon_size, icon_size));
    button->setToolTip(tooltip);
    button->setCheckable(checkable);
    // The look decides which shared style sheet _apply_theme puts on the button. OwnSheet joins
    // neither list, so such a button needs its own setStyleSheet line there, as record and play
    // have.
    if (look == Look::Action) _action_buttons.push_back(button);
    if (look == Look::Toggle) _toggle_buttons.push_back(button);
    row->addWidget(button);
    return button;
}

// Only records the glyph and its tint. The button stays without an icon until _apply_theme draws
// it, so one added after that pass would remain blank.
QPushButton* MainToolbar::_add_glyph_button(QHBoxLayout* row, const char* glyph, ColorEntry tint,
                                            const QString& tooltip, Look look, bool checkable, int icon_size) {
    QPushButton* button = _add_button(row, tooltip, look, checkable, icon_size);
    _glyph_buttons.push_back({button, glyph, tint});
    return button;
}

// The bar is a text label kept in _separators, so the theme can recolour it; equal spacing on both
// sides centres it between its neighbours.
void MainToolbar::_add_separator(QHBoxLayout* row) {
    auto* separator = new QLabel(QStringLiteral("|"), this);
    _separators.push_back(separator);
    row->addSpacing(SEP_SPACING);
    row->addWidget(separator);
    row->addSpacing(SEP_SPACING);
}

// Widgets appear from left to right in the order they are added, so moving a line here moves its
// control on screen.
void MainToolbar::_build_first_row(QHBoxLayout* row, const ResourcePath& resource_path) {
    menu_btn = _add_glyph_button(row, ICON_MENU, COLOR_UI_LIGHT, toolbar_text("Main Menu"), Look::Action);
    _add_separator(row);
    log_btn = _add_glyph_button(row, ICON_LOG, COLOR_UI_LIGHT, toolbar_text(LOG_WINDOW_TITLE), Look::Toggle, true);
    minimap_btn = _add_glyph_button(row, ICON_MAP, COLOR_UI_LIGHT, toolbar_text("Minimap"), Look::Toggle, true);
    _add_separator(row);
    project_new_btn = _add_glyph_button(row, ICON_PROJECT_NEW, COLOR_UI_LIGHT, toolbar_text("New Project"), Look::Action);
    _add_separator(row);
    project_open_btn =
        _add_glyph_button(row, ICON_PROJECT_OPEN, COLOR_UI_LIGHT, toolbar_text("Open Project\u2026"), Look::Action);
    project_save_btn = _add_glyph_button(row, ICON_PROJECT_SAVE, COLOR_UI_LIGHT, toolbar_text("Save Project"), Look::Action);
    project_save_as_btn =
        _add_glyph_button(row, ICON_PROJECT_SAVE_AS, COLOR_UI_LIGHT, toolbar_text("Save Project As\u2026"), Look::Action);
    // Added without a glyph because its stacked icon is set by _apply_theme.
    save_all_btn = _add_button(row, toolbar_text("Save All \u2014 every unsaved audio file, then the project"), Look::Action,
                               false, ICON_SIZE_MD);
    _add_separator(row);
    audio_open_btn = _add_glyph_button(row, ICON_AUDIO_OPEN, COLOR_UI_LIGHT, toolbar_text("Open Audio\u2026"), Look::Action);
    _add_separator(row);
    _build_transport(row);
    _add_separator(row);

    _vol_label = new QLabel(QStringLiteral("Vol"), this);
    row->addWidget(_vol_label);
    vol_knob = new ToolbarKnob(VOL_MIN, VOL_MAX, VOL_DEFAULT, false, false, QStringLiteral("%"), KNOB_SIZE_TOOLBAR,
                               this);
    // Hands over the function itself, so the knob can build the tooltip text from a volume value.
    vol_knob->set_tooltip_text(&volume_tooltip);
    row->addWidget(vol_knob);
    _add_separator(row);

    meter = new LevelMeter(AUDIO_OUTPUT_CHANNELS, this);
    // The only stretch factor in this row, so the meter takes the spare width when the window
    // grows while the buttons and the zoom slider keep theirs.
    row->addWidget(meter, 1);
    _add_separator(row);

    zoom_slider = new ZoomSlider(Qt::Horizontal, this);
    zoom_slider->setFixedWidth(SLIDER_WIDTH);
    zoom_slider->setToolTip(toolbar_text("Zoom Level (Double-click to reset)"));
    row->addWidget(zoom_slider);
    _add_separator(row);

    const QString about_tooltip = toolbar_text("About ") + toolbar_text(APP_NAME);
    const std::filesystem::path logo = resource_path(ASSET_LOGO_SVG);
    // With an error code the check returns false instead of throwing when the path is missing or
    // cannot be read. The code itself is not looked at: any failure leads to the glyph below.
    std::error_code missing;
    if (std::filesystem::is_regular_file(logo, missing)) {
        about_btn = _add_button(row, about_tooltip, Look::Action, false, ICON_SIZE_LG);
        // This icon comes from a file and is not in _glyph_buttons, so the theme pass leaves it as
        // it is; the fallback glyph is redrawn with the others.
        about_btn->setIcon(QIcon(QString::fromStdString(logo.string())));
    } else {
        about_btn = _add_glyph_button(row, ICON_INFO, COLOR_UI_LIGHT, about_tooltip, Look::Action, false, ICON_SIZE_LG);
    }
}

// A focused transport button would take Space as a click and steal the views' transport
// key, so none of them takes the focus.
void MainToolbar::_build_transport(QHBoxLayout* row) {
    record_btn = _add_glyph_button(row, ICON_RECORD, COLOR_ICON_DIM, toolbar_text(RECORD_TOOLTIP), Look::OwnSheet, true,
                                   ICON_SIZE_SM);
    rewind_btn = _add_glyph_button(row, ICON_REWIND, COLOR_ICON_DIM, toolbar_text("Rewind to Zero"), Look::Action, false,
                                   ICON_SIZE_SM);
    // Play has no fixed glyph because its icon depends on whether playback runs; set_play_state
    // supplies it, first called from _apply_theme.
    play_btn = _add_button(row, toolbar_text(PLAY_TOOLTIP), Look::OwnSheet, true, ICON_SIZE_SM);
    stop_btn =
        _add_glyph_button(row, ICON_STOP, COLOR_ICON_DIM, toolbar_text(STOP_TOOLTIP), Look::Action, false, ICON_SIZE_SM);
    loop_btn = _add_glyph_button(row, ICON_LOOP, COLOR_ICON_DIM,
                                 toolbar_text("Loop the selection, or the whole file if nothing is selected.\n"
                                      "Play still starts from the cursor"),
                                 Look::Toggle, true, ICON_SIZE_SM);
    // The same list serves set_engine_available, so a button added here loses the focus and is
    // also disabled when there is no engine.
    _transport = {record_btn, rewind_btn, play_btn, stop_btn, loop_btn};
    for (QPushButton* button : _transport) button->setFocusPolicy(Qt::NoFocus);

    // Made directly because it shows text and is wider than the square buttons. It is not in
    // _transport, so it stays clickable without an engine, and its style is set by name in
    // _apply_theme.
    time_btn = new QPushButton(toolbar_text(TIME_TEXT_INITIAL), this);
    time_btn->setFixedSize(TIME_DISPLAY_WIDTH, BTN_SIZE_SQ);
    time_btn->setFocusPolicy(Qt::NoFocus);
    time_btn->setCursor(Qt::PointingHandCursor);
    time_btn->setToolTip(toolbar_text("Transport position \u2014 click to switch between h:m:s and samples"));
    row->addWidget(time_btn);
}

void MainToolbar::_build_second_row(QHBoxLayout* row) {
    focus_btn = _add_glyph_button(row, ICON_FOCUS_MODE, COLOR_UI_LIGHT,
                                  toolbar_text("Focus Mode \u2014 one file filling the window"), Look::Toggle, true);
    _add_separator(row);
    snap_btn = _add_glyph_button(row, ICON_SNAP_ZERO, COLOR_UI_LIGHT, toolbar_text("Snap selection edges to zero crossings"),
                                 Look::Toggle, true);
    _add_separator(row);
    _add_table_rows(row, EDIT_BUTTONS);
    // The stretch between the two tables keeps the edit buttons at the left and pushes the process
    // buttons to the right edge.
    row->addStretch(1);
    _add_table_rows(row, PROCESS_BUTTONS);
}

void MainToolbar::_add_table_rows(QHBoxLayout* row, std::span<const ToolbarButtonRow> rows) {
    for (const ToolbarButtonRow& entry : rows) {
        if (entry.is_separator()) {
            _add_separator(row);
            continue;
        }
        QPushButton* button = _add_glyph_button(row, entry.glyph, COLOR_UI_LIGHT, toolbar_text(entry.tooltip), Look::Action);
        // Clicking one of these leaves the keyboard focus in the view the user was working in.
        button->setFocusPolicy(Qt::NoFocus);
        // Both tables share this map, so keys must be unique across them: a repeated key would
        // replace the earlier button, which would then get neither its connection nor its enabled
        // state.
        edit_btns[toolbar_text(entry.key)] = button;
    }
}

void MainToolbar::_connect_signals() {
    // Qt emits clicked for a user's click but not for setChecked. That is why set_log_checked,
    // set_minimap_checked and set_snap_checked need no signal blocker.
    connect(menu_btn, &QPushButton::clicked, this, &MainToolbar::menu_clicked);
    connect(log_btn, &QPushButton::clicked, this, &MainToolbar::log_toggled);
    connect(minimap_btn, &QPushButton::clicked, this, &MainToolbar::minimap_toggled);
    connect(project_new_btn, &QPushButton::clicked, this, &MainToolbar::project_new_requested);
    connect(project_open_btn, &QPushButton::clicked, this, &MainToolbar::project_open_requested);
    connect(project_save_btn, &QPushButton::clicked, this, &MainToolbar::project_save_requested);
    connect(project_save_as_btn, &QPushButton::clicked, this, &MainToolbar::project_save_as_requested);
    connect(save_all_btn, &QPushButton::clicked, this, &MainToolbar::save_all_requested);
    connect(audio_open_btn, &QPushButton::clicked, this, &MainToolbar::audio_open_requested);
    // Record follows its state, whoever changes it; play and loop follow the user's clicks.
    connect(record_btn, &QPushButton::toggled, this, &MainToolbar::record_toggled);
    connect(rewind_btn, &QPushButton::clicked, this, &MainToolbar::rewind_clicked);
    connect(play_btn, &QPushButton::clicked, this, &MainToolbar::play_toggled);
    connect(stop_btn, &QPushButton::clicked, this, &MainToolbar::stop_clicked);
    connect(loop_btn, &QPushButton::clicked, this, &MainToolbar::loop_toggled);
    connect(time_btn, &QPushButton::clicked, this, &MainToolbar::time_format_toggled);
    connect(vol_knob, &ToolbarKnob::valueChanged, this, &MainToolbar::vol_changed);
    connect(zoom_slider, &ZoomSlider::valueChanged, this, &MainToolbar::zoom_changed);
    connect(about_btn, &QPushButton::clicked, this, &MainToolbar::about_clicked);
    // Uses toggled, which setChecked does emit, so set_focus_mode has to block signals when it
    // writes the state.
    connect(focus_btn, &QPushButton::toggled, this, &MainToolbar::focus_mode_toggled);
    connect(snap_btn, &QPushButton::clicked, this, &MainToolbar::snap_toggled);
    // Runs after both tables are built, since a button added later would stay unconnected. Each
    // lambda keeps its own copy of the key, and one signal carries the key of whichever button was
    // clicked.
    for (const auto& [key, button] : edit_btns)
        connect(button, &QPushButton::clicked, this, [this, key = key] { emit edit_action_requested(key); });
}

void MainToolbar::set_zoom_range(int minimum, int maximum) {
    const QSignalBlocker quiet(zoom_slider);  // a range that moves the value must not report it
    // The slider clamps its value into the new range: at 80, a maximum of 50 moves it to 50, and
    // zoom_changed stays silent.
    zoom_slider->setRange(minimum, maximum);
}

// For a zoom level that was set elsewhere: the slider follows, and without the blocker it would
// send the same level back as a new request.
void MainToolbar::set_zoom_silent(int level) {
    const QSignalBlocker quiet(zoom_slider);
    zoom_slider->setValue(level);
}

// Changes only whether the buttons can be used; their checked states stay as they were.
void MainToolbar::set_engine_available(bool available) {
    for (QPushButton* button : _transport) button->setEnabled(available);
}

void MainToolbar::set_play_state(bool playing) {
    {
        // The inner braces end the blocking right after setChecked, so the icon and tooltip
        // changes below are made with signals on again.
        const QSignalBlocker quiet(play_btn);
        play_btn->setChecked(playing);
    }
    // While playing, the button wears the stop glyph and the stop tooltip, so it shows what the
    // next click does.
    play_btn->setIcon(playing ? glyph_icon(ICON_STOP, COLOR_ERROR) : glyph_icon(ICON_PLAY, COLOR_ICON_DIM));
    play_btn->setToolTip(toolbar_text(playing ? STOP_TOOLTIP : PLAY_TOOLTIP));
}

void MainToolbar::set_time_text(const QString& time_text) { time_btn->setText(time_text); }

void MainToolbar::set_snap_checked(bool checked) { snap_btn->setChecked(checked); }

void MainToolbar::set_minimap_checked(bool checked) { minimap_btn->setChecked(checked); }

void MainToolbar::set_log_checked(bool checked) { log_btn->setChecked(checked); }

// The toolbar shows the mode; it is no second source of it.
void MainToolbar::set_focus_mode(bool on) {
    // An unchanged mode returns early, so the owner can call this in answer to focus_mode_toggled
    // without any effect.
    if (focus_btn->isChecked() == on) return;
    const QSignalBlocker quiet(focus_btn);
    focus_btn->setChecked(on);
}

void MainToolbar::set_edit_action_enabled(const QString& key, bool enabled) {
    // A key with no button is ignored, so callers may pass actions that the toolbar does not show.
    if (auto found = edit_btns.find(key); found != edit_btns.end()) found->second->setEnabled(enabled);
}

// Only the keys in the map are touched; a button whose key is left out keeps its present state.
void MainToolbar::set_edit_actions_enabled(const std::map<QString, bool>& flags) {
    for (const auto& [key, enabled] : flags) set_edit_action_enabled(key, enabled);
}

// Sets every colour-dependent sheet and icon from the current palette. It changes no checked state
// and adds nothing to the lists, so it can run again on a finished toolbar.
void MainToolbar::_apply_theme() {
    for (QLabel* separator : _separators) separator->setStyleSheet(separator_qss());
    for (QPushButton* button : _action_buttons) button->setStyleSheet(_style_action());
    for (QPushButton* button : _toggle_buttons) button->setStyleSheet(_style_toggle());
    for (const GlyphButton& entry : _glyph_buttons) entry.button->setIcon(glyph_icon(entry.glyph, entry.tint));
    record_btn->setStyleSheet(record_button_qss());
    play_btn->setStyleSheet(play_button_qss());
    // Passes the present state back in to redraw the play icon in current colours; play is not
    // among the glyph buttons handled above.
    set_play_state(play_btn->isChecked());
    time_btn->setStyleSheet(time_readout_qss());
    _vol_label->setStyleSheet(_style_dim_label());
    // The knob gets a repaint in place of a style sheet.
    vol_knob->update();
    meter->_rebuild_palette();
    zoom_slider->setStyleSheet(zoom_slider_qss());
    save_all_btn->setIcon(save_all_icon());
}

}  // namespace pellisar
