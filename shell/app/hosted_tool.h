#pragma once
// What the main window relies on of the editor it hosts in its tool area. The window
// builds the editor once through a ToolFactory, with the AppContext and the tool area's
// content widget as parent, then calls on_load(); its close flow calls confirm_unload()
// (and close_requested_again() for a close while that answer is awaited), its final
// cleanup on_unload(), whose answer says whether work of the editor may still
// run on its threads; a termination signal calls cancel_job_then() before the
// close, and request_cancel() when it ends the application without one. The editor
// reaches the window only through the AppContext (the window's title and its detached log
// view among it).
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

    // What an unload leaves behind: `work_left_running` when the editor let go of work
    // that may still run past the unload (a job that ignored its cancellation, a load held
    // up in a read). The application then ends its process at once after its final
    // cleanup, instead of running the global teardown, whose waits have no bound and whose
    // statics such a thread could still reach.
    enum class UnloadEnd { settled, work_left_running };

    // At the window's final cleanup: stops everything the editor runs and saves its
    // state. An exception is reported as a tool error; the cleanup goes on.
    virtual UnloadEnd on_unload() = 0;

    // The window was asked to close. Calls on_ok at once, inside this call, when nothing
    // is unsaved; otherwise asks the user and calls on_ok (close) or on_cancel (stay)
    // later. An editor that refuses to close now (a job of its own runs) says why and
    // calls on_cancel at once. Each is called at most once, and only one of them.
    virtual void confirm_unload(Callback on_ok, Callback on_cancel) = 0;

    // The window was asked to close again while the answer to an earlier confirm_unload
    // is still to come: the editor shows where that answer stands at once (brings its
    // question forward, or says what it waits for) and asks nothing new; the earlier
    // call's on_ok or on_cancel still follows.
    virtual void close_requested_again() {}

    // A termination signal asks to close: cancels the editor's running job, if any, and
    // calls `then` once it has ended or its bound has passed; at once when none runs.
    virtual void cancel_job_then(Callback then) { then(); }

    // The application ends without a close (a second termination signal): cancels the
    // running job and starts no other, so nothing is written from here on.
    virtual void request_cancel() {}

    // Makes the editor's views re-read the live palette.
    virtual void apply_theme_to_widgets() {}
};

// Builds the editor: (context, parent) to a widget parented to `parent`. May raise; the
// window reports that as a tool error and runs with an empty tool area.
using ToolFactory = std::function<HostedTool*(AppContext& context, QWidget* parent)>;

}  // namespace pellisar
