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
//   AudioSaving     saving the nodes' documents: the write in a modal job, Save, Save As,
//                   every unsaved document (audio_saving.h)
//   NodeFlows       opening, loading, spawning, activating and closing nodes, the
//                   selection made into a node and the blank node (node_flows.h)
//   ProjectFlows    New, Open, Save and Save As of a project with its rebuild, the recent
//                   entries and the unsaved-changes question (project_flows.h)
//   FileActions     the File menu's actions, the New Audio File card, Save All and the
//                   Save key (file_actions.h)
// beside the worker pools, the load bridge, the modal job runner, the busy guard, the
// timers and the audio clipboard. What the flows ask of the view state kept here they
// reach through the ViewHooks it fills in (view_hooks.h).
//
// What stays here is the wiring between them and the views, in source files by concern:
// construction and connections (pellisar_tool.cpp), view state and the overlays
// (pellisar_tool_view.cpp), the editing commands' front doors (pellisar_tool_commands.cpp;
// their host is the owned EditorCommandHost, editor_command_host.h), the marker and loop
// drag steps (pellisar_tool_marker_drags.cpp), and the node-menu and drop handlers that
// hand over to their commands (pellisar_tool_node_commands.cpp).
// GUI thread only.

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/hosted_tool.h"
#include "main/node_record.h"
#include "main/view_hooks.h"
#include "common/log_fn.h"
#include "main/worker_pools.h"
#include "helpers_app/file_manager.h"
#include "menus/menu_services.h"
#include "nodes/wave_document.h"

class QShortcut;
class QStackedWidget;
class QTimer;
class QPushButton;
class QWidget;

namespace pellisar {

class AudioClipboard;
class AudioSaving;
class AudioEngine;
class BusyGuard;
class CommandHost;
class EditorCommandHost;
class FileActions;
class FileBar;
class FocusMode;
class FocusView;
class LoadBridge;
class MainMenu;
class MainToolbar;
class NodeHostMixin;
class ModalJobRunner;
class NodeFlows;
class NodeRegistry;
class NodeSignals;
class ProjectFlows;
class ProjectSession;
class ScanScheduler;
class Transport;
class TurnPacer;
class WaveCanvas;
class WaveformSignals;
struct LoopRange;
struct Marker;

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
    AudioSaving& saving() const { return *_saving; }
    NodeFlows& nodes() const { return *_nodes; }
    ProjectFlows& projects() const { return *_projects; }
    FileActions& file_actions() const { return *_file_actions; }
    // New node windows and the workers' results, handed to the event loop a share per turn.
    TurnPacer& node_work() const { return *_node_work; }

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
    // What Open User Folder hands the folder to (the desktop by default).
    void set_folder_opener(UrlOpener opener) { _folder_opener = std::move(opener); }
    const std::vector<QShortcut*>& shortcuts() const { return _shortcuts; }
    const std::vector<QShortcut*>& gated_shortcuts() const { return _gated_shortcuts; }
    QTimer* settings_save_timer() const { return _settings_save_timer; }

    // ---- what the commands' host asks of the editor itself ----
    bool _block_if_busy(int node_id, const QString& what) const;
    bool _job_running() const;
    void _refresh_edit_actions();
    // The view every overlay blurs: the focus view in Focus mode, else the canvas.
    QWidget* _blur_target() const;
    // The toolbar's snap to zero crossings, as it stands now.
    bool _snapping_zero_crossings() const { return _snap_zero_crossing; }

    // ---- view state (pellisar_tool_view.cpp) ----
    nlohmann::ordered_json _get_tool_state() const;
    void _open_user_folder();
    // Reported in "Tool error in {where}" by the shortcut duplicates' warning.
    void _on_focus_changed_for_shortcuts(QWidget* old_widget, QWidget* now);

    // ---- editing commands (pellisar_tool_commands.cpp; their host is EditorCommandHost) ----
    // What the commands reach the editor through.
    CommandHost& command_host();
    // The front doors: the edit row, the shortcuts and the node keys.
    void _on_edit_action(const QString& key);
    void _on_edit_command(const QString& key);
    void _apply_edit(int node_id, const QString& key);
    void undo();
    void redo();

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
    void _clear_registry();
    bool _minimap_on_screen() const;
    // Whether a window at `scene_rect`, or the node's, shows in the canvas's view.
    bool _shows_in_view(const QRectF& scene_rect) const;
    bool _node_in_view(int node_id) const;
    void _show_title(const QString& project_name, bool dirty);

    // ---- view state, preferences and overlays (pellisar_tool_view.cpp) ----
    void _refresh_file_bar();
    // One refresh once control is back in the event loop: files opened in one turn (a
    // drop of many) build the file bar once instead of once per file.
    void _schedule_file_bar_refresh();
    void _on_file_bar_clicked(int node_id);
    void _on_selection_dropped_to_bar(int source_node_id, qint64 start, qint64 end);
    void _set_tool_state(const nlohmann::ordered_json& state);
    void _load_settings();
    void _save_settings();
    void _schedule_settings_save();
    void _show_main_menu();
    void _toggle_logger(bool show);
    void _toggle_minimap(bool checked);
    void _sync_log_button();
    void _on_zoom_slider_changed(int level);
    void _sync_zoom_slider(int level);
    void _toggle_time_format();
    void _refresh_time_display();
    void _fit_to_content();
    void _toggle_dark_mode(bool checked);
    void _show_about();
    void _on_update_result(const QString& title, const QString& message, const QString& url);

    // ---- the edit row's document listener (pellisar_tool_commands.cpp) ----
    // Every loaded document's listener that keeps the file bar and the edit row current;
    // attached once per document, for as long as it lives.
    void _on_doc_event_for_actions(std::string_view event, const EventValues& values);
    void _listen_for_actions(WaveDocument& doc);

    // ---- finished marker and loop drags as steps (pellisar_tool_marker_drags.cpp) ----
    void _on_loops_dragged(int node_id, const std::vector<LoopRange>& before, const std::vector<LoopRange>& after);
    void _on_markers_dragged(int node_id, const std::vector<Marker>& before, const std::vector<Marker>& after);

    // ---- node-menu and drop handlers handing over to their commands (pellisar_tool_node_commands.cpp) ----
    void _on_selection_combined(int source_node_id, qint64 start, qint64 end, int target_node_id, qint64 frame,
                                const std::optional<std::vector<int>>& channels);
    void _on_node_marker(int node_id, const QString& action, int index);
    void _on_node_loop(int node_id, const QString& action, int index);
    void _show_riff_reader(int node_id);
    void _show_nks_tags(int node_id);
    void _capture_noise_profile(int node_id);
    void _toggle_snap(bool checked);
    // The waveform's zero-crossing snap for this node (the frame itself while snapping is off).
    std::function<int64_t(int64_t)> _make_snap_fn(int node_id);

    // While held, file bar refreshes wait and one runs when the hold ends (FileBarHold).
    void _hold_file_bar();
    void _release_file_bar();
    int _file_bar_holds = 0;
    bool _file_bar_stale = false;

    AppContext& _context;
    UrlOpener _folder_opener = open_url_on_desktop;
    MenuAddresses _addresses;

    bool _shutting_down = false;
    bool _dark_mode_enabled = false;
    QString _time_format;
    bool _snap_zero_crossing = false;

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

    QTimer* _settings_save_timer = nullptr;
    QTimer* _launch_check_timer = nullptr;
    QTimer* _file_bar_refresh_timer = nullptr;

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
