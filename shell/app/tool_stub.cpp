#include "app/tool_stub.h"

#include <array>
#include <exception>
#include <filesystem>
#include <system_error>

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

// Keys the File menu sends; none has anything to act on without the audio editor.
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

}  // namespace

ToolStub::ToolStub(AppContext& context, QWidget* parent, MenuAddresses addresses)
    : HostedTool(parent), _context(context), _addresses(std::move(addresses)),
      _time_format(QString::fromLatin1(TIME_MODE_HMS)) {
    _build();
    _connect_signals();
    _update_title();
    QTimer::singleShot(0, this, guarded(&ToolStub::_sync_log_button, "_sync_log_button"));
}

void ToolStub::_build() {
    MenuServices services = MenuServices::of(_context);
    services.addresses = _addresses;
    _menu = new MainMenu(std::move(services), this);
    _menu->set_ui_state_provider([this] { return _get_tool_state(); });
    _menu->set_audio_error_provider([] { return std::string(NO_AUDIO_REASON); });

    _menu_btn = new QPushButton(this);
    _menu_btn->setToolTip(QStringLiteral("Main menu"));
    _log_btn = new QPushButton(this);
    _log_btn->setCheckable(true);
    _log_btn->setToolTip(QStringLiteral("Show or hide the log console"));
    for (QPushButton* button : {_menu_btn, _log_btn}) {
        button->setFocusPolicy(Qt::NoFocus);
        button->setFixedSize(BTN_SIZE_SQ, BTN_SIZE_SQ);
        button->setIconSize(QSize(ICON_SIZE_MD, ICON_SIZE_MD));
        button->setCursor(Qt::PointingHandCursor);
    }

    auto* buttons = new QHBoxLayout();
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->addWidget(_menu_btn);
    buttons->addWidget(_log_btn);
    buttons->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(buttons);
    layout->addStretch();

    _state_timer = new QTimer(this);
    _state_timer->setSingleShot(true);
    _state_timer->setInterval(TOOL_STATE_SAVE_DELAY_MS);
    _launch_check_timer = new QTimer(this);
    _launch_check_timer->setSingleShot(true);
    _launch_check_timer->setInterval(UPDATE_CHECK_LAUNCH_DELAY_MS);
    apply_theme_to_widgets();
}

void ToolStub::_connect_signals() {
    connect(_menu_btn, &QPushButton::clicked, this, guarded(&ToolStub::_show_main_menu, "_show_main_menu"));
    connect(_log_btn, &QPushButton::toggled, this, guarded(&ToolStub::_on_log_toggled, "_on_log_toggled"));
    connect(_state_timer, &QTimer::timeout, this, guarded(&ToolStub::_save_tool_state, "_save_tool_state"));
    connect(_launch_check_timer, &QTimer::timeout, this,
            guarded(&ToolStub::_start_launch_check, "_start_launch_check"));
    connect(_menu, &MainMenu::file_action, this, guarded(&ToolStub::_on_file_action, "_on_file_action"));
    connect(_menu, &MainMenu::update_result, this, guarded(&ToolStub::_on_update_result, "_on_update_result"));
    connect(_menu, &MainMenu::about_requested, this, guarded(&ToolStub::_show_about, "_show_about"));
    connect(_menu, &MainMenu::open_user_folder_requested, this,
            guarded(&ToolStub::_open_user_folder, "_open_user_folder"));
    connect(_menu, &MainMenu::dark_mode_toggled, this, guarded(&ToolStub::_toggle_dark_mode, "_toggle_dark_mode"));
    connect(_menu, &MainMenu::fit_to_content_requested, this,
            guarded(&ToolStub::_fit_to_content, "_fit_to_content"));
    connect(_menu, &MainMenu::audio_device_selected, this,
            guarded(&ToolStub::_on_audio_device_selected, "_on_audio_device_selected"));
    connect(_menu, &MainMenu::audio_input_selected, this,
            guarded(&ToolStub::_on_audio_input_selected, "_on_audio_input_selected"));
    connect(_menu, &MainMenu::buffer_size_selected, this,
            guarded(&ToolStub::_on_buffer_size_selected, "_on_buffer_size_selected"));
    if (auto* host = qobject_cast<MainAppWindow*>(window())) {
        // The detached console's close box hides it: the button follows.
        connect(host->log_view_detached(), &LogView::window_closed, _log_btn, [this] {
            const QSignalBlocker blocker(_log_btn);
            _log_btn->setChecked(false);
        });
    }
}

void ToolStub::_report(const std::exception_ptr& exc, const std::string& where) const {
    _context.handle_exception(exc, where);
}

void ToolStub::on_load() {
    _apply_tool_state(_context.get_setting("tool_state", Json::object()));
    _report_logo();
    _context.log(std::string(APP_SHORT_NAME) + " ready.");
    const bool check_on_launch = setting_truth(_context.get_setting("check_updates_on_launch", true));
    if (check_on_launch && !_addresses.update_check.isEmpty()) _launch_check_timer->start();
}

void ToolStub::_apply_tool_state(const Json& state) {
    const Json map = state.is_object() ? state : Json::object();
    _canvas_dark_mode = flag_of(map, "canvas_dark_mode", false);
    const auto format = map.find("time_format");
    const bool samples = format != map.end() && format->is_string() && format->get<std::string>() == TIME_MODE_SAMPLES;
    _time_format = QString::fromLatin1(samples ? TIME_MODE_SAMPLES : TIME_MODE_HMS);
    _snap_zero_crossing = flag_of(map, "snap_zero_crossing", false);
    _minimap_visible = flag_of(map, "minimap_visible", false);
}

void ToolStub::_report_logo() {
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

bool ToolStub::launch_check_scheduled() const { return _launch_check_timer->isActive(); }

void ToolStub::_start_launch_check() {
    if (_shutting_down) return;
    _menu->check_for_updates(true);
}

void ToolStub::on_unload() {
    _shutting_down = true;
    _launch_check_timer->stop();
    _menu->abort_update_check();
    _state_timer->stop();
    _save_tool_state();
}

void ToolStub::confirm_unload(Callback on_ok, Callback /*on_cancel*/) {
    if (on_ok) on_ok();
}

void ToolStub::apply_theme_to_widgets() {
    _menu_btn->setIcon(glyph_icon(ICON_MENU, COLOR_UI_LIGHT));
    _log_btn->setIcon(glyph_icon(ICON_LOG, COLOR_UI_LIGHT));
}

Json ToolStub::_get_tool_state() const {
    Json state = Json::object();
    state["canvas_dark_mode"] = _canvas_dark_mode;
    state["time_format"] = _time_format.toStdString();
    state["snap_zero_crossing"] = _snap_zero_crossing;
    state["minimap_visible"] = _minimap_visible;
    return state;
}

void ToolStub::_schedule_tool_state_save() {
    if (!_shutting_down) _state_timer->start();
}

void ToolStub::_save_tool_state() { _context.set_setting("tool_state", _get_tool_state()); }

void ToolStub::_show_main_menu() { _menu->popup(_menu_btn->mapToGlobal(_menu_btn->rect().bottomLeft())); }

void ToolStub::_on_log_toggled(bool show) { _context.toggle_logger(show); }

void ToolStub::_sync_log_button() {
    {
        const QSignalBlocker blocker(_log_btn);
        _log_btn->setChecked(_context.logger_visible());
    }
    _schedule_tool_state_save();
}

void ToolStub::_update_title() {
    if (auto* host = qobject_cast<MainAppWindow*>(window())) {
        host->set_project_title(QString::fromUtf8(WINDOW_TITLE_UNTITLED), false);
    }
}

void ToolStub::_on_file_action(const QString& action, const QString& /*payload*/) {
    if (!is_file_action(action)) {
        _context.log(QStringLiteral("Unknown file action: ") + action, QString::fromLatin1(LOG_LEVEL_WARN));
        return;
    }
    _context.log(QStringLiteral("File action '%1' is not available: %2.").arg(action, QString::fromLatin1(NO_AUDIO_REASON)));
}

void ToolStub::_on_update_result(const QString& title, const QString& message, const QString& url) {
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

void ToolStub::_show_about() {
    QString version = QStringLiteral("Version ") + QString::fromStdString(get_app_version());
    const QString channel = QString::fromUtf8(RELEASE_CHANNEL_TEXT);
    if (!channel.isEmpty()) version += QLatin1Char(' ') + channel;
    const qreal dpr = window() ? window()->devicePixelRatioF() : 1.0;
    show_about(window(), to_qstring(_context.resource_path(ASSET_LOGO_SVG)), version, QString::fromUtf8(ABOUT_CREDITS),
               _addresses.website, nullptr, dpr > 0 ? dpr : 1.0);
}

void ToolStub::_open_user_folder() {
    const std::filesystem::path& folder = _context.app_documents_dir;
    std::error_code ec;
    if (!std::filesystem::is_directory(folder, ec)) {
        _context.log("User folder not found: " + folder.string(), LOG_LEVEL_WARN);
        return;
    }
    open_in_file_manager(folder);
    _context.log("Opened user folder: " + folder.string());
}

void ToolStub::_toggle_dark_mode(bool checked) {
    _canvas_dark_mode = checked;
    _schedule_tool_state_save();
}

void ToolStub::_fit_to_content() { _context.log(std::string("Fit to Content: nothing on the canvas yet.")); }

void ToolStub::_on_audio_device_selected(const QString& name) {
    _context.set_setting("audio_device_name", optional_name(name));
    _context.log(QStringLiteral("Output device: ") + device_label(name));
}

void ToolStub::_on_audio_input_selected(const QString& name) {
    _context.set_setting("audio_input_name", optional_name(name));
    _context.log(QStringLiteral("Input device: ") + device_label(name));
}

void ToolStub::_on_buffer_size_selected(int size) {
    _context.set_setting("audio_buffer_size", size);
    _context.log(QStringLiteral("Buffer size: %1 frames").arg(size));
}

HostedTool* make_tool_stub(AppContext& context, QWidget* parent) { return new ToolStub(context, parent); }

}  // namespace pellisar
