#include "main/pellisar_tool.h"

#include <array>
#include <filesystem>
#include <system_error>
#include <vector>

#include <QHBoxLayout>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include "about/about_card.h"
#include "about/svg_pixmap.h"
#include "app/app_context.h"
#include "app/main_app_window.h"
#include "app_constants/app_constants.h"
#include "app_constants/window_constants.h"
#include "helpers_app/file_manager.h"
#include "helpers_app/guarded_slot.h"
#include "helpers_app/path_text.h"
#include "icons/glyph_icon.h"
#include "log_dock/dock_pair.h"
#include "logger/log_view.h"
#include "menus/main_menu.h"
#include "overlay_ui/overlay_prompt.h"
#include "version/app_version.h"

namespace pellisar {
namespace {

using Json = nlohmann::ordered_json;

// Keys the File menu sends; none has anything to act on before documents can be opened.
constexpr std::array<const char*, 11> FILE_ACTIONS = {
    "new_project", "open_project", "open_recent_project", "save_project", "save_project_as", "new_audio",
    "export_regions", "open_audio", "open_recent_audio", "save_all", "close_all"};

constexpr char NO_AUDIO_REASON[] = "this build hosts no audio editor yet";

bool is_file_action(const QString& action) {
    for (const char* key : FILE_ACTIONS) {
        if (action == QLatin1String(key)) return true;
    }
    return false;
}

bool flag_of(const Json& state, const char* key, bool fallback) {
    const auto found = state.find(key);
    return found != state.end() && found->is_boolean() ? found->get<bool>() : fallback;
}

QString device_label(const QString& name) {
    return name.isEmpty() ? QString::fromUtf8(AUDIO_DEVICE_DEFAULT_LABEL) : name;
}

Json optional_name(const QString& name) { return name.isEmpty() ? Json(nullptr) : Json(name.toStdString()); }

QPushButton* toolbar_button(QWidget* parent, const QString& tooltip) {
    auto* button = new QPushButton(parent);
    button->setToolTip(tooltip);
    button->setFocusPolicy(Qt::NoFocus);
    button->setFixedSize(BTN_SIZE_SQ, BTN_SIZE_SQ);
    button->setIconSize(QSize(ICON_SIZE_MD, ICON_SIZE_MD));
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

}  // namespace

PellisarTool::PellisarTool(AppContext& context, QWidget* parent, MenuAddresses addresses)
    : HostedTool(parent), _context(context), _addresses(std::move(addresses)),
      _time_format(QString::fromLatin1(TIME_MODE_HMS)) {
    _build_timers();
    _build_layout();
    _build_main_menu();
    _connect_signals();
    apply_theme_to_widgets();
    _update_title();
    QTimer::singleShot(0, this, guarded(_context, this, &PellisarTool::_sync_log_button, "_sync_log_button"));
}

void PellisarTool::_build_timers() {
    _settings_save_timer = new QTimer(this);
    _settings_save_timer->setSingleShot(true);
    _settings_save_timer->setInterval(TOOL_STATE_SAVE_DELAY_MS);
    _launch_check_timer = new QTimer(this);
    _launch_check_timer->setSingleShot(true);
    _launch_check_timer->setInterval(UPDATE_CHECK_LAUNCH_DELAY_MS);
}

void PellisarTool::_build_layout() {
    _menu_btn = toolbar_button(this, QStringLiteral("Main menu"));
    _log_btn = toolbar_button(this, QStringLiteral("Show or hide the log console"));
    _log_btn->setCheckable(true);

    auto* buttons = new QHBoxLayout();
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->addWidget(_menu_btn);
    buttons->addWidget(_log_btn);
    buttons->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(buttons);
    layout->addStretch();
}

void PellisarTool::_build_main_menu() {
    MenuServices services = MenuServices::of(_context);
    services.addresses = _addresses;
    _menu = new MainMenu(std::move(services), this);
    _menu->set_ui_state_provider([this] { return _get_tool_state(); });
    _menu->set_audio_error_provider([] { return std::string(NO_AUDIO_REASON); });
}

void PellisarTool::_connect_signals() {
    connect(_menu_btn, &QPushButton::clicked, this,
            guarded(_context, this, &PellisarTool::_show_main_menu, "_show_main_menu"));
    connect(_log_btn, &QPushButton::toggled, this,
            guarded(_context, this, &PellisarTool::_toggle_logger, "_toggle_logger"));
    connect(_settings_save_timer, &QTimer::timeout, this,
            guarded(_context, this, &PellisarTool::_save_settings, "_save_settings"));
    connect(_launch_check_timer, &QTimer::timeout, this,
            guarded(_context, this, &PellisarTool::_start_launch_check, "_start_launch_check"));
    _connect_main_menu();
    _connect_host_window();
}

void PellisarTool::_connect_main_menu() {
    connect(_menu, &MainMenu::dark_mode_toggled, this,
            guarded(_context, this, &PellisarTool::_toggle_dark_mode, "_toggle_dark_mode"));
    connect(_menu, &MainMenu::fit_to_content_requested, this,
            guarded(_context, this, &PellisarTool::_fit_to_content, "_fit_to_content"));
    connect(_menu, &MainMenu::about_requested, this,
            guarded(_context, this, &PellisarTool::_show_about, "_show_about"));
    connect(_menu, &MainMenu::open_user_folder_requested, this,
            guarded(_context, this, &PellisarTool::_open_user_folder, "_open_user_folder"));
    connect(_menu, &MainMenu::update_result, this,
            guarded(_context, this, &PellisarTool::_on_update_result, "_on_update_result"));
    connect(_menu, &MainMenu::file_action, this,
            guarded(_context, this, &PellisarTool::_on_file_action, "_on_file_action"));
    connect(_menu, &MainMenu::audio_device_selected, this,
            guarded(_context, this, &PellisarTool::_on_audio_device_selected, "_on_audio_device_selected"));
    connect(_menu, &MainMenu::audio_input_selected, this,
            guarded(_context, this, &PellisarTool::_on_audio_input_selected, "_on_audio_input_selected"));
    connect(_menu, &MainMenu::buffer_size_selected, this,
            guarded(_context, this, &PellisarTool::_on_buffer_size_selected, "_on_buffer_size_selected"));
}

void PellisarTool::_connect_host_window() {
    auto* host = qobject_cast<MainAppWindow*>(window());
    if (!host) return;
    // The detached console's close box hides it: the button follows.
    connect(host->log_view_detached(), &LogView::window_closed, _log_btn, [this] {
        const QSignalBlocker blocker(_log_btn);
        _log_btn->setChecked(false);
    });
}

void PellisarTool::on_load() {
    _load_settings();
    _report_logo();
    _context.log(std::string(APP_SHORT_NAME) + " ready.");
    const bool check_on_launch = setting_truth(_context.get_setting("check_updates_on_launch", true));
    if (check_on_launch && !_addresses.update_check.isEmpty()) _launch_check_timer->start();
}

void PellisarTool::_load_settings() {
    const Json stored = _context.get_setting("tool_state", Json::object());
    const Json state = stored.is_object() ? stored : Json::object();
    _canvas_dark_mode = flag_of(state, "canvas_dark_mode", false);
    const auto format = state.find("time_format");
    const bool samples =
        format != state.end() && format->is_string() && format->get<std::string>() == TIME_MODE_SAMPLES;
    _time_format = QString::fromLatin1(samples ? TIME_MODE_SAMPLES : TIME_MODE_HMS);
    _snap_zero_crossing = flag_of(state, "snap_zero_crossing", false);
    _minimap_visible = flag_of(state, "minimap_visible", false);
}

void PellisarTool::_report_logo() {
    const QString status = svg_status(to_qstring(_context.resource_path(ASSET_LOGO_SVG)));
    if (status == QLatin1String(SVG_STATUS_INVALID)) {
        _context.log(std::string(ASSET_LOGO_SVG) +
                         " could not be parsed — the About logo and canvas watermark will be missing. Qt reads SVG "
                         "Tiny 1.2: convert text to paths and remove external references.",
                     LOG_LEVEL_WARN);
    } else if (status == QLatin1String(SVG_STATUS_MISSING)) {
        _context.log(std::string(ASSET_LOGO_SVG) + " is not bundled; running without a logo.", LOG_LEVEL_INFO);
    }
}

bool PellisarTool::launch_check_scheduled() const { return _launch_check_timer->isActive(); }

void PellisarTool::_start_launch_check() {
    if (_shutting_down) return;
    _menu->check_for_updates(true);
}

void PellisarTool::on_unload() {
    _shutting_down = true;
    _launch_check_timer->stop();
    _menu->abort_update_check();
    _settings_save_timer->stop();
    _save_settings();
}

void PellisarTool::confirm_unload(Callback on_ok, Callback /*on_cancel*/) {
    if (on_ok) on_ok();
}

void PellisarTool::apply_theme_to_widgets() {
    _menu_btn->setIcon(glyph_icon(ICON_MENU, COLOR_UI_LIGHT));
    _log_btn->setIcon(glyph_icon(ICON_LOG, COLOR_UI_LIGHT));
}

Json PellisarTool::_get_tool_state() const {
    Json state = Json::object();
    state["canvas_dark_mode"] = _canvas_dark_mode;
    state["time_format"] = _time_format.toStdString();
    state["snap_zero_crossing"] = _snap_zero_crossing;
    state["minimap_visible"] = _minimap_visible;
    return state;
}

void PellisarTool::_schedule_settings_save() {
    if (!_shutting_down) _settings_save_timer->start();
}

void PellisarTool::_save_settings() { _context.set_setting("tool_state", _get_tool_state()); }

void PellisarTool::_show_main_menu() { _menu->popup(_menu_btn->mapToGlobal(_menu_btn->rect().bottomLeft())); }

void PellisarTool::_toggle_logger(bool show) { _context.toggle_logger(show); }

void PellisarTool::_sync_log_button() {
    {
        const QSignalBlocker blocker(_log_btn);
        _log_btn->setChecked(_context.logger_visible());
    }
    _schedule_settings_save();
}

void PellisarTool::_update_title() {
    if (auto* host = qobject_cast<MainAppWindow*>(window())) {
        host->set_project_title(QString::fromUtf8(WINDOW_TITLE_UNTITLED), false);
    }
}

void PellisarTool::_on_file_action(const QString& action, const QString& /*payload*/) {
    if (!is_file_action(action)) {
        _context.log(QStringLiteral("Unknown file action: ") + action, QString::fromLatin1(LOG_LEVEL_WARN));
        return;
    }
    _context.log(
        QStringLiteral("File action '%1' is not available: %2.").arg(action, QString::fromLatin1(NO_AUDIO_REASON)));
}

void PellisarTool::_on_update_result(const QString& title, const QString& message, const QString& url) {
    auto* prompt = new OverlayPrompt(window());
    std::vector<PromptButton> buttons;
    if (url.isEmpty()) {
        buttons = {{QStringLiteral("OK"), QStringLiteral("ok"), QString::fromLatin1(OverlayPrompt::BUTTON_PRIMARY)}};
    } else {
        buttons = {
            {QStringLiteral("Dismiss"), QStringLiteral("dismiss"), QString::fromLatin1(OverlayPrompt::BUTTON_NEUTRAL)},
            {QStringLiteral("Download Update"), QStringLiteral("download"),
             QString::fromLatin1(OverlayPrompt::BUTTON_PRIMARY)}};
    }
    prompt->show_prompt(title, message, buttons, [url](const QString& role) {
        if (role == QLatin1String("download")) open_url_on_desktop(QUrl(url));
    });
}

void PellisarTool::_show_about() {
    QString version = QStringLiteral("Version ") + QString::fromStdString(get_app_version());
    const QString channel = QString::fromUtf8(RELEASE_CHANNEL_TEXT);
    if (!channel.isEmpty()) version += QLatin1Char(' ') + channel;
    const qreal dpr = window() ? window()->devicePixelRatioF() : 1.0;
    show_about(window(), to_qstring(_context.resource_path(ASSET_LOGO_SVG)), version, QString::fromUtf8(ABOUT_CREDITS),
               _addresses.website, nullptr, dpr > 0 ? dpr : 1.0);
}

void PellisarTool::_open_user_folder() {
    const std::filesystem::path& folder = _context.app_documents_dir;
    std::error_code ec;
    if (!std::filesystem::is_directory(folder, ec)) {
        _context.log("User folder not found: " + folder.string(), LOG_LEVEL_WARN);
        return;
    }
    open_in_file_manager(folder);
    _context.log("Opened user folder: " + folder.string());
}

void PellisarTool::_toggle_dark_mode(bool checked) {
    _canvas_dark_mode = checked;
    _schedule_settings_save();
}

void PellisarTool::_fit_to_content() { _context.log(std::string("Fit to Content: nothing on the canvas yet.")); }

void PellisarTool::_on_audio_device_selected(const QString& name) {
    _context.set_setting("audio_device_name", optional_name(name));
    _context.log(QStringLiteral("Output device: ") + device_label(name));
}

void PellisarTool::_on_audio_input_selected(const QString& name) {
    _context.set_setting("audio_input_name", optional_name(name));
    _context.log(QStringLiteral("Input device: ") + device_label(name));
}

void PellisarTool::_on_buffer_size_selected(int size) {
    _context.set_setting("audio_buffer_size", size);
    _context.log(QStringLiteral("Buffer size: %1 frames").arg(size));
}

HostedTool* make_pellisar_tool(AppContext& context, QWidget* parent) { return new PellisarTool(context, parent); }

}  // namespace pellisar
