#pragma once
// What the main window relies on of the editor it hosts in its tool area. The window
// builds the editor once through a ToolFactory, with the AppContext and the tool area's
// content widget as parent, then calls on_load(); its close flow calls confirm_unload(),
// its final cleanup on_unload(). The editor reaches the window only through the
// AppContext (the window's title and its detached log view among it).
// GUI thread only.

#include <functional>

#include <QWidget>

namespace pellisar {

class AppContext;

class HostedTool : public QWidget {
    Q_OBJECT

public:
    using Callback = std::function<void()>;

    using QWidget::QWidget;

    // Right after construction: applies the stored view preferences, reports what is
    // missing, schedules the launch update check. An exception is reported by the window
    // as a tool error; the editor stays.
    virtual void on_load() = 0;

    // At the window's final cleanup: stops everything the editor runs and saves its
    // state. An exception is reported as a tool error; the cleanup goes on.
    virtual void on_unload() = 0;

    // The window was asked to close. Calls on_ok at once, inside this call, when nothing
    // is unsaved; otherwise asks the user and calls on_ok (close) or on_cancel (stay)
    // later. Each is called at most once, and only one of them.
    virtual void confirm_unload(Callback on_ok, Callback on_cancel) = 0;

    // Nothing the close flow needs in this design.
    virtual void request_cancel() {}

    // Makes the editor's views re-read the live palette.
    virtual void apply_theme_to_widgets() {}
};

// Builds the editor: (context, parent) to a widget parented to `parent`. May raise; the
// window reports that as a tool error and runs with an empty tool area.
using ToolFactory = std::function<HostedTool*(AppContext& context, QWidget* parent)>;

}  // namespace pellisar
