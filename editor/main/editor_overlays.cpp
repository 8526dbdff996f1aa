/*
 * Opens the editor's cards, prompts and menu over the host's window and passes folders and web
 * addresses to the desktop. Overlays take the view they blur from focus mode at the moment they
 * open, so a change of mode needs no update here. What the user answers in a prompt comes back
 * through a callback carrying the role of the chosen button.
 */
#include "main/editor_overlays.h"

#include <QPushButton>
#include <QUrl>
#include <QWidget>

#include <filesystem>
#include <system_error>
#include <utility>
#include <vector>

#include "about/about_card.h"
#include "app/app_context.h"
#include "app_constants/app_constants.h"
#include "app_constants/services_constants.h"
#include "app_constants/window_constants.h"
#include "common/printable_name.h"
#include "helpers_app/path_text.h"
#include "main/focus_mode.h"
#include "menus/main_menu.h"
#include "overlay_ui/overlay_prompt.h"
#include "toolbar/main_toolbar.h"
#include "version/app_version.h"

namespace pellisar {

EditorOverlays::EditorOverlays(AppContext& context, QWidget& host, FocusMode& focus, MainToolbar& toolbar,
                               MainMenu& menu, QString website, QObject* parent)
    : QObject(parent),
      _context(context), _host(host), _focus(focus), _toolbar(toolbar), _menu(menu), _website(std::move(website)) {}

QWidget* EditorOverlays::_blur_target() const { return _focus._focus_view_for_mode(); }

void EditorOverlays::_show_main_menu() {
    QPushButton* button = _toolbar.menu_btn;
    // The popup needs screen coordinates, so the button's bottom left corner is mapped from the
    // button's own space; the menu then hangs from its lower edge.
    _menu.popup(button->mapToGlobal(button->rect().bottomLeft()));
}

void EditorOverlays::_show_title(const QString& project_name, bool dirty) {
    _context.set_project_title(project_name, dirty);
}

void EditorOverlays::_show_about() {
    QString version = QStringLiteral("Version ") + QString::fromStdString(get_app_version());
    const QString channel = QString::fromUtf8(RELEASE_CHANNEL_TEXT);
    // The channel is added only when there is one, which avoids a trailing space: version 2.1 with
    // channel "beta" reads "Version 2.1 beta", and without a channel "Version 2.1".
    if (!channel.isEmpty()) version += QLatin1Char(' ') + channel;
    QWidget* window = _host.window();
    // The ratio falls back to 1.0 without a window, and again below if the reported value is not
    // positive, so the card is not given a zero scale.
    const qreal dpr = window ? window->devicePixelRatioF() : 1.0;
    show_about(window, to_qstring(_context.resource_path(ASSET_LOGO_SVG)), version, QString::fromUtf8(ABOUT_CREDITS),
               _website, _blur_target(), dpr > 0 ? dpr : 1.0);
}

void EditorOverlays::_open_user_folder() {
    const std::filesystem::path& folder = _context.app_documents_dir;
    // With an error code the directory test does not throw: a path that cannot be queried counts
    // as no directory, and the opener is then not called at all.
    std::error_code ec;
    // A desktop that could not open it is reported as a missing folder is: nothing opened.
    if (!std::filesystem::is_directory(folder, ec) || !open_in_file_manager(folder, _folder_opener)) {
        _context.log("User folder not found: " + printable_path(folder), LOG_LEVEL_WARN);
        return;
    }
    _context.log("Opened user folder: " + printable_path(folder));
}

void EditorOverlays::_on_update_result(const QString& title, const QString& message, const QString& url) {
    auto* prompt = new OverlayPrompt(_host.window(), _blur_target());
    std::vector<PromptButton> buttons;
    // An empty address means there is nothing to download, so the prompt offers only OK, whose
    // role the callback below ignores.
    if (url.isEmpty()) {
        buttons = {{QStringLiteral("OK"), QStringLiteral("ok"), QString::fromLatin1(OverlayPrompt::BUTTON_PRIMARY)}};
    } else {
        buttons = {
            {QStringLiteral("Dismiss"), QStringLiteral("dismiss"), QString::fromLatin1(OverlayPrompt::BUTTON_NEUTRAL)},
            {QStringLiteral("Download Update"), QStringLiteral("download"),
             QString::fromLatin1(OverlayPrompt::BUTTON_PRIMARY)}};
    }
    // The address is captured by value because the parameter is a reference that need not outlive
    // this call, while the button may be pressed later.
    prompt->show_prompt(title, message, buttons, [url](const QString& role) {
        if (role == QLatin1String("download")) open_url_on_desktop(QUrl(url));
    });
}

}  // namespace pellisar
