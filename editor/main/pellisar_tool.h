#pragma once
// The editor: the one widget the application window loads into its tool area. It builds
// the toolbar, the file bar, the canvas, the focus view and the main menu and the objects
// that keep the editor's state, and connects every signal they, the two hubs and the menu
// emit to the operation that handles it (_connect_signals). Views report through signals
// and take state back through setters; the editor calls down into them.
//
// The objects it owns, each with its own small interface and signals:
//   NodeRegistry    the node records, their ids and the active node (node_registry.h)
//   ScanScheduler   the peak-scan batches of the nodes' documents (scan_scheduler.h)
//   Transport       the audio engine, playback, devices and the tick, with its Recorder
//                   for takes (transport.h, recorder.h)
//   ProjectSession  the project file, the layout's dirty flag, the recent lists and the
//                   pending restores (project_session.h)
//   FocusMode       one node window at a time in the focus view, and the canvas snapshot
//                   it keeps meanwhile (focus_mode.h)
//   ViewPreferences, EditorOverlays, FileBarSync  the view preferences and toggles, the
//                   overlays and the window title, the file bar (view_preferences.h,
//                   editor_overlays.h, file_bar_sync.h)
//   EditFrontDoors, MarkerDragSteps, NodeMenuCommands  the edit commands' front doors and
//                   edit row, drags as steps, the node menus' handlers, all handing over
//                   to EditorCommandHost (edit_front_doors.h, marker_drag_steps.h,
//                   node_menu_commands.h, editor_command_host.h)
// beside the worker pools, the load bridge, the modal job runner, the busy guard, the
// timers and the audio clipboard.
//
// What stays here is the wiring between them and the views, in source files by concern:
// construction and connections (pellisar_tool.cpp), opening, loading and closing nodes
// (pellisar_tool_nodes.cpp), saving and the File actions (pellisar_tool_saving.cpp,
// pellisar_tool_files.cpp), and the project flows and the unsaved-changes question
// (pellisar_tool_project.cpp, pellisar_tool_prompt.cpp).
// GUI thread only.

#include <QPointF>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/hosted_tool.h"
#include "main/load_bridge.h"
#include "main/node_record.h"
#include "main/project_session.h"
#include "common/log_fn.h"
#include "main/worker_pools.h"
#include "menus/menu_services.h"
#include "nodes/plan_support/plan_types.h"
#include "nodes/wave_document.h"

class QShortcut;
class QStackedWidget;
class QTimer;
class QPushButton;
class QWidget;

namespace pellisar {

class AudioClipboard;
class AudioEngine;
class BusyGuard;
class CommandHost;
class EditFrontDoors;
class EditorCommandHost;
class EditorOverlays;
class FileBar;
class FileBarSync;
class FocusMode;
class FocusView;
class MainMenu;
class MainToolbar;
class MarkerDragSteps;
class NodeHostMixin;
class NodeMenuCommands;
class ModalJobRunner;
class NodeRegistry;
class NodeSignals;
class ProjectSession;
class ScanScheduler;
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
    // saved, each pool waited on for at most LOAD_WAIT_ON_QUIT_MS, registry cleared.
    void on_unload() override;
    // The unsaved-changes question with the project included.
    void confirm_unload(Callback on_ok, Callback on_cancel) override;

    // ---- the objects it owns ----
    NodeRegistry& registry() const { return *_registry; }
    ScanScheduler& scans() const { return *_scans; }
    Transport& transport() const { return *_transport; }
    ProjectSession& session() const { return *_session; }
    FocusMode& focus() const { return *_focus; }
    // New node windows and the workers' results, handed to the event loop a share per turn.
    TurnPacer& node_work() const { return *_node_work; }
    ViewPreferences& view_prefs() const { return *_prefs; }
    EditorOverlays& overlays() const { return *_overlays; }
    FileBarSync& file_bar_sync() const { return *_file_bars; }
    EditFrontDoors& edits() const { return *_edits; }
    MarkerDragSteps& marker_drags() const { return *_drags; }
    NodeMenuCommands& node_commands() const { return *_node_commands; }
    // What the commands reach the editor through.
    CommandHost& command_host();

    // ---- read by the tests and the commands ----
    MainMenu* main_menu() const { return _menu; }
    MainToolbar* toolbar() const { return _toolbar; }
    WaveCanvas* canvas() const { return _canvas; }
    FocusView* focus_view() const { return _focus_view; }
    FileBar* file_bar() const { return _file_bar; }
    QStackedWidget* view_stack() const { return _view_stack; }
    QPushButton* menu_button() const;
    QPushButton* log_button() const;
    ModalJobRunner* job_runner() const { return _jobs; }
    bool launch_check_scheduled() const;
    bool shutting_down() const { return _shutting_down; }
    // The log the documents' file stores and their opening report to (a file changed on
    // disk, a file not whole): open until the editor unloads.
    LogFn file_log() const { return _file_log->fn(); }
    const std::vector<QShortcut*>& shortcuts() const { return _shortcuts; }
    const std::vector<QShortcut*>& gated_shortcuts() const { return _gated_shortcuts; }

    bool _block_if_busy(int node_id, const QString& what) const;
    bool _job_running() const;

    // ---- opening, loading and closing nodes (pellisar_tool_nodes.cpp) ----
    // A user open of one file: in this turn, or behind the files still waiting to open.
    void _on_file_dropped(const QString& path, QPointF scene_pos);
    int _spawn_node(const QString& path, QPointF scene_pos, bool allow_duplicate = false);
    int _spawn_node_with(LoadBridge::Loader loader, const QString& label, const QString& path, QPointF scene_pos,
                         bool activate_on_load = false);
    // A load's end: the document attached to its node (also a document re-opened in
    // place, from the command host), or the node removed with the failure logged.
    void _on_load_finished(int node_id, WaveDocumentPtr doc, const QString& error);
    void _remove_node(int node_id);
    void _close_node(int node_id);
    void _close_all_nodes();
    void _set_node_time_mode(int node_id, const QString& mode);
    std::optional<int> _on_selection_dropped(int source_node_id, qint64 start, qint64 end, QPointF scene_pos);
    // A new untitled zero-frame node in the format the New Audio File values choose.
    void _create_blank_node(const ProcessValues& values, QPointF scene_pos);

    // Reported in "Tool error in {where}" by the shortcut duplicates' warning.
    void _on_focus_changed_for_shortcuts(QWidget* old_widget, QWidget* now);

    // ---- project flows and the unsaved-changes question ----
    // (pellisar_tool_project.cpp, pellisar_tool_prompt.cpp)
    void _new_project();
    void _open_project_dialog();
    // A recent project entry: a file that is gone leaves the list with a warning.
    void _open_recent_project(const QString& path);
    void _open_project(const QString& path);
    bool _save_project();
    bool _save_as_project();
    void _open_recent_audio(const QString& path, QPointF scene_pos);
    // A recent audio entry of the File menu: opened where the canvas was last clicked.
    void _open_recent_audio_at_last_click(const QString& path);
    // Whether anything (a document or the project layout) waits to be saved, and the
    // question asked before it is dropped.
    void _confirm_unsaved_then(Callback on_ok, Callback on_cancel, bool include_project = true);

    // ---- File actions and saving audio (pellisar_tool_files.cpp, pellisar_tool_saving.cpp) ----
    void _on_file_action(const QString& action, const QString& payload);
    bool _save_node(int node_id);
    bool _save_node_as(int node_id);
    // Saves the node's document to `path`; on success the document, the record, the
    // header and the file bar take the new path and the clean state, and the folder
    // and the file enter last_save_dir and the recent audio list.
    bool _save_node_to(int node_id, const QString& path);
    bool _save_all();
    void _save_shortcut();
    // Every loaded document that is dirty or untitled, saved in open order; false at the
    // first that fails or whose dialog is cancelled.
    bool _save_all_unsaved_documents();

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
    void _finish_construction();
    void _report_audio_engine();
    void _report_logo();
    void _start_launch_check();
    void _after_single_node_gone();
    void _clear_registry();
    void _close_now(int node_id);
    void _center_on_node(int node_id);
    // Refuses with the in-progress INFO line while a modal job runs.
    bool _refuse_while_job_runs();
    // Whether a window at `scene_rect`, or the node's, shows in the canvas's view.
    bool _shows_in_view(const QRectF& scene_rect) const;
    bool _node_in_view(int node_id) const;

    // ---- nodes (pellisar_tool_nodes.cpp) ----
    void _open_audio_dialog(std::optional<QPointF> scene_pos = std::nullopt);
    // The folder and the recent list remembered, then the file opened or its node activated.
    void _open_user_file(const QString& path, QPointF scene_pos);
    // What follows a node's activation in the registry: the edit row, the file bar and
    // the readout at the node's cursor.
    void _on_node_activated(int node_id);
    void _close_active_node();
    void _fit_node_width(int node_id);
    void _on_wave_selection_changed(int node_id, qint64 start, qint64 end);
    void _on_wave_cursor_moved(int node_id, qint64 frame);
    void _show_readout_of(int node_id, int64_t frame);
    void _on_project_dropped(const QString& path);

    // ---- project flows (pellisar_tool_project.cpp) ----
    void _start_new_project();
    // Closes every node, then makes the project's nodes over the next turns (a share per
    // turn, behind the windows still waiting) and ends with its canvas view, the recent
    // entry, the clean state and "Project loaded".
    void _rebuild_from_project(const QString& path, const ProjectContent& content);
    struct ProjectRebuild;
    // One step of a rebuild inside the loading bracket; a step that raises ends the
    // rebuild with "Project load failed" and the rest do nothing.
    void _run_rebuild_step(ProjectRebuild& rebuild, const std::function<void()>& step);
    void _spawn_project_node(const StoredNode& stored);
    QPointF _stored_place(const StoredNode& stored);
    void _finish_project_rebuild(ProjectRebuild& rebuild);
    void _make_waiting_windows();

    // ---- saving audio and the File actions (pellisar_tool_saving.cpp, pellisar_tool_files.cpp) ----
    // Streams `doc` into `path` through the core's writer in the "Saving" modal job
    // (message: the file name and an ellipsis); false when the write failed, was
    // cancelled or another job runs (the runner logged the first two).
    bool _write_document(const WaveDocumentPtr& doc, const QString& path, bool dither);
    // last_save_dir = the folder of `path` (nothing for a bare file name).
    void _add_recent_audio_dir(const QString& path);
    void _new_audio_dialog(QPointF scene_pos);

    AppContext& _context;
    MenuAddresses _addresses;

    bool _shutting_down = false;

    NodeRegistry* _registry = nullptr;
    ScanScheduler* _scans = nullptr;
    Transport* _transport = nullptr;
    ProjectSession* _session = nullptr;
    FocusMode* _focus = nullptr;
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

    WorkerPools _pools;
    ModalJobRunner* _jobs = nullptr;
    std::unique_ptr<BusyGuard> _busy_guard;
    std::unique_ptr<LogLatch> _file_log;

    std::unique_ptr<AudioClipboard> _clipboard;
    std::unique_ptr<EditorCommandHost> _command_host;

    QTimer* _launch_check_timer = nullptr;

    MainToolbar* _toolbar = nullptr;
    QWidget* _separator = nullptr;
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
