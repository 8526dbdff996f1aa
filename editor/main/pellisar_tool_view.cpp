// View state: the file bar, the main menu's popup, the window title and the overlays
// (About, user folder, update result). The view preferences are ViewPreferences', Focus
// mode itself is FocusMode's.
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
#include "app_constants/minimap_constants.h"
#include "app_constants/node_constants.h"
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
#include "minimap/minimap_view.h"
#include "nodes_ui/wave_node_item.h"
#include "overlay_ui/overlay_prompt.h"
#include "toolbar/main_toolbar.h"
#include "version/app_version.h"
#include "waveform/waveform_item.h"

namespace pellisar {

QWidget* PellisarTool::_blur_target() const { return _focus->_focus_view_for_mode(); }

// ---- file bar ----

void PellisarTool::_schedule_file_bar_refresh() { _file_bar_refresh_timer->start(); }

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

bool PellisarTool::_shows_in_view(const QRectF& scene_rect) const {
    if (!_canvas) return false;
    return _canvas->mapToScene(_canvas->viewport()->rect()).boundingRect().intersects(scene_rect);
}

bool PellisarTool::_node_in_view(int node_id) const {
    const WaveNodeItem* item = _registry->item_of(node_id);
    return item && item->isVisible() && _shows_in_view(item->sceneBoundingRect());
}

void PellisarTool::_on_file_bar_clicked(int node_id) {
    if (!_registry->contains(node_id)) return;
    _registry->_activate_node(node_id);
    if (_focus->focus_mode()) {
        _focus->_layout_focus();
    } else {
        _center_on_node(node_id);
    }
    _focus->_focus_view_for_mode()->setFocus();
}

void PellisarTool::_on_selection_dropped_to_bar(int source_node_id, qint64 start, qint64 end) {
    const QPointF centre = _canvas->mapToScene(_canvas->viewport()->rect().center());
    const std::optional<int> made = _on_selection_dropped(source_node_id, start, end, centre);
    if (made && _focus->focus_mode()) {
        _registry->_activate_node(*made);
        _focus->_layout_focus();
    }
}

void PellisarTool::_show_main_menu() {
    QPushButton* button = _toolbar->menu_btn;
    _menu->popup(button->mapToGlobal(button->rect().bottomLeft()));
}

// ---- window title ----

void PellisarTool::_show_title(const QString& project_name, bool dirty) {
    auto* host = qobject_cast<MainAppWindow*>(window());
    if (!host) return;
    host->set_project_title(project_name, dirty);
}


// ---- overlays ----

void PellisarTool::_show_about() {
    QString version = QStringLiteral("Version ") + QString::fromStdString(get_app_version());
    const QString channel = QString::fromUtf8(RELEASE_CHANNEL_TEXT);
    if (!channel.isEmpty()) version += QLatin1Char(' ') + channel;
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

}  // namespace pellisar
