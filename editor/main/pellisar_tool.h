#pragma once
// The editor: the one widget the application window loads into its tool area. It builds
// the views (toolbar, file bar, canvas, focus view, main menu) and the objects that keep
// the editor's state and run its flows, then connects, in one block, every signal of the
// views, the two hubs and the menu straight to the object that handles it. The objects,
// each with its own header, small interface and signals:
//   state    NodeRegistry, ScanScheduler, Transport (with its Recorder), ProjectSession,
//            FocusMode
//   flows    NodeFlows (opening, loading and closing nodes), ProjectFlows (the project and
//            the unsaved-changes question), AudioSaving, FileActions
//   views    ViewPreferences (stored preferences, toggles, time readout), EditorOverlays
//            (About, the update result, the title, the blur target), FileBarSync
//   commands EditFrontDoors (edit row, keys, undo), MarkerDragSteps, NodeMenuCommands,
//            all handing over to EditorCommandHost
// beside the worker pools, the load bridge, the turn pacer, the modal job runner, the
// busy guard and the audio clipboard. The flows reach the view objects through the
// ViewHooks filled in here (view_hooks.h); none of the objects includes this header.
// GUI thread only.

#include <memory>
#include <vector>

#include "app/hosted_tool.h"
#include "common/log_fn.h"
#include "main/editor_constants.h"
#include "main/view_hooks.h"
#include "main/worker_pools.h"
#include "menus/menu_services.h"

class QShortcut;
class QStackedWidget;
class QTimer;
class QWidget;

namespace pellisar {

class AudioClipboard;
class AudioSaving;
class BusyGuard;
class EditFrontDoors;
class EditorCommandHost;
class EditorOverlays;
class FileActions;
class FileBar;
class FileBarSync;
class FocusMode;
class FocusView;
class LoadBridge;
class MainMenu;
class MainToolbar;
class MarkerDragSteps;
class NodeHostMixin;
class NodeMenuCommands;
class ModalJobRunner;
class NodeFlows;
class NodeRegistry;
class NodeSignals;
class ProjectFlows;
class ProjectSession;
class ScanScheduler;
class ScratchCap;
class Transport;
class TurnPacer;
class ViewPreferences;
class WaveCanvas;
class WaveformSignals;

class PellisarTool : public HostedTool {
    Q_OBJECT

public:
    // Builds everything in its order and connects it. The main menu's web addresses come
    // from `addresses` (the build's by default).
    explicit PellisarTool(AppContext& context, QWidget* parent = nullptr, MenuAddresses addresses = {});
    ~PellisarTool() override;

    // Applies the stored `tool_state`, reports a missing audio engine and the logo's state,
    // logs "{APP_SHORT_NAME} ready." and schedules the silent launch update check.
    void on_load() override;
    // Shutting-down flag, scans and the job cancelled, tick stopped, engine shut, UI state
    // saved, each pool waited on for at most LOAD_WAIT_ON_QUIT_MS, registry cleared. A job
    // still running after its wait ignored its cancellation: the card's wait for it ends
    // ("cancelled"), and the editor lets it go when it is deleted (worker_pools.h). Says
    // `work_left_running` when any pool, the shared one for loads included, still runs.
    UnloadEnd on_unload() override;
    // The question, the project included; refused with an INFO line while a modal job
    // runs (its card's Cancel is the way out), said on the job's card too. A question
    // about unsaved work that New, Open or Close All left open gives way to it.
    void confirm_unload(Callback on_ok, Callback on_cancel) override;
    // Brings the open question forward; while the saving that its Save All started runs,
    // refuses as confirm_unload does.
    void close_requested_again() override;
    // Cancels the running job and calls `then` in the first turn after it ended; a job that
    // ignores its cancellation for the unload's wait is no longer waited for (its card's
    // wait ends, "cancelled") and `then` follows.
    void cancel_job_then(Callback then) override;
    // Cancels the running job and refuses every later one.
    void request_cancel() override;

    // The tests and benchmarks reach the objects and views inside (pellisar_tool_probe.h).
    friend class PellisarToolProbe;

private:
    void _build_state();
    void _build_workers();
    void _build_timers();
    void _build_layout();
    void _build_objects();
    void _build_main_menu();
    void _connect_signals();
    void _connect_toolbar();
    void _connect_canvas();
    void _connect_main_menu();
    void _connect_node_host(NodeHostMixin* host);
    void _connect_focus_view();
    void _connect_file_bar_and_hubs();
    void _bind_shortcuts();
    void _on_focus_changed_for_shortcuts(QWidget* old_widget, QWidget* now);
    void _finish_construction();
    void _report_audio_engine();
    void _report_logo();
    void _start_launch_check();
    void _refuse_close_during_job();

    AppContext& _context;
    MenuAddresses _addresses;

    bool _shutting_down = false;

    NodeRegistry* _registry = nullptr;
    ScanScheduler* _scans = nullptr;
    Transport* _transport = nullptr;
    ProjectSession* _session = nullptr;
    FocusMode* _focus = nullptr;
    AudioSaving* _saving = nullptr;
    NodeFlows* _nodes = nullptr;
    ProjectFlows* _projects = nullptr;
    FileActions* _file_actions = nullptr;
    ViewHooks _hooks;  // what the flows ask of the view state, filled in with them
    ViewPreferences* _prefs = nullptr;
    EditorOverlays* _overlays = nullptr;
    FileBarSync* _file_bars = nullptr;
    EditFrontDoors* _edits = nullptr;
    MarkerDragSteps* _drags = nullptr;
    NodeMenuCommands* _node_commands = nullptr;
    NodeSignals* _node_signals = nullptr;
    WaveformSignals* _wave_signals = nullptr;

    LoadBridge* _load_bridge = nullptr;
    TurnPacer* _node_work = nullptr;  // new node windows, then load and scan ends, a share per turn

    std::unique_ptr<WorkerPools> _pools;
    int _unload_wait_ms = LOAD_WAIT_ON_QUIT_MS;  // the longest wait on each pool at unload
    ModalJobRunner* _jobs = nullptr;
    std::unique_ptr<BusyGuard> _busy_guard;
    std::unique_ptr<LogLatch> _file_log;  // the documents' file log, open until the editor unloads

    std::unique_ptr<AudioClipboard> _clipboard;
    std::unique_ptr<ScratchCap> _scratch_cap;
    std::unique_ptr<EditorCommandHost> _command_host;

    QTimer* _launch_check_timer = nullptr;

    MainToolbar* _toolbar = nullptr;
    FileBar* _file_bar = nullptr;
    WaveCanvas* _canvas = nullptr;
    FocusView* _focus_view = nullptr;
    QStackedWidget* _view_stack = nullptr;
    MainMenu* _menu = nullptr;

    std::vector<QShortcut*> _shortcuts;
    std::vector<QShortcut*> _gated_shortcuts;
};

// The application's ToolFactory.
HostedTool* make_pellisar_tool(AppContext& context, QWidget* parent);

}  // namespace pellisar
