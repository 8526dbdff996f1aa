#pragma once
// What the editor shows over its views and hands to the desktop: the About card, the
// update check's result, the main menu's popup, the window's title and Open User Folder.
// It also says which view an overlay blurs (`_blur_target`), for every overlay the editor
// and its commands open. GUI thread only.

#include <QObject>
#include <QString>

#include "helpers_app/file_manager.h"

class QWidget;

namespace pellisar {

class AppContext;
class FocusMode;
class MainMenu;
class MainToolbar;

class EditorOverlays : public QObject {
    Q_OBJECT

public:
    // `host` is the editor widget: overlays open over its window. `website` is the
    // address the About card links to.
    EditorOverlays(AppContext& context, QWidget& host, FocusMode& focus, MainToolbar& toolbar, MainMenu& menu,
                   QString website, QObject* parent = nullptr);

    // The view every overlay blurs: the focus view in Focus mode, else the canvas.
    QWidget* _blur_target() const;
    void _show_about();
    void _on_update_result(const QString& title, const QString& message, const QString& url);
    void _show_main_menu();
    void _show_title(const QString& project_name, bool dirty);
    void _open_user_folder();
    // What Open User Folder hands the folder to (the desktop by default).
    void set_folder_opener(UrlOpener opener) { _folder_opener = std::move(opener); }

private:
    AppContext& _context;
    QWidget& _host;
    FocusMode& _focus;
    MainToolbar& _toolbar;
    MainMenu& _menu;
    QString _website;
    UrlOpener _folder_opener = open_url_on_desktop;
};

}  // namespace pellisar
