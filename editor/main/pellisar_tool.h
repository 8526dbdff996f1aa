#pragma once
// The editor: the one widget the application window loads into its tool area. It owns
// every open document through the node registry, the worker pools and their bridges, the
// timers, the audio clipboard and the audio engine; it builds the toolbar, the file bar,
// the canvas, the focus view and the main menu, and connects every signal they, the two
// hubs and the menu emit to one of its own operations (_connect_signals). Views report
// through signals and take state back through setters; the editor calls down into them.
//
// Its operations live in source files by concern: construction, wiring and host hooks
// (pellisar_tool.cpp), the node registry and loading (pellisar_tool_nodes.cpp), peak
// scans (pellisar_tool_scans.cpp), view state and Focus mode (pellisar_tool_view.cpp),
// the transport and recording (pellisar_tool_transport.cpp, pellisar_tool_recording.cpp),
// the editing commands' front doors (pellisar_tool_commands.cpp; their host is the
// owned EditorCommandHost, editor_command_host.cpp), saving and the File
// actions (pellisar_tool_saving.cpp, pellisar_tool_files.cpp), projects and the
// unsaved-changes question (pellisar_tool_project.cpp, pellisar_tool_prompt.cpp), and the
// handlers still waiting for their own work (pellisar_tool_stubs.cpp).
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
#include "main/result_pacer.h"
#include "main/worker_pools.h"
#include "helpers_app/file_manager.h"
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
class EditorCommandHost;
class CancelToken;
class FileBar;
class FocusView;
class MainMenu;
class MainToolbar;
class NodeHostMixin;
class ModalJobRunner;
class NodeSignals;
class ScanBridge;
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

    // ---- read by the tests and the commands ----
    MainMenu* main_menu() const { return _menu; }
    MainToolbar* toolbar() const { return _toolbar; }
    WaveCanvas* canvas() const { return _canvas; }
    FocusView* focus_view() const { return _focus_view; }
    FileBar* file_bar() const { return _file_bar; }
    QStackedWidget* view_stack() const { return _view_stack; }
    QPushButton* menu_button() const;
    QPushButton* log_button() const;
    AudioEngine* engine() const { return _engine.get(); }
    ModalJobRunner* job_runner() const { return _jobs; }
    bool launch_check_scheduled() const;
    bool shutting_down() const { return _shutting_down; }
    // What Open User Folder hands the folder to (the desktop by default).
    void set_folder_opener(UrlOpener opener) { _folder_opener = std::move(opener); }
    bool focus_mode() const { return _focus_mode; }
    std::optional<int> focused_node_id() const { return _focused_node_id; }
    std::optional<int> active_node_id() const { return _active_node_id; }
    const std::map<int, NodeRecord>& nodes() const { return _nodes; }
    const std::vector<QShortcut*>& shortcuts() const { return _shortcuts; }
    const std::vector<QShortcut*>& gated_shortcuts() const { return _gated_shortcuts; }
    bool has_scan_token(int node_id) const { return _scan_batches.count(node_id) != 0; }
    bool layout_dirty() const { return _is_dirty; }
    QTimer* settings_save_timer() const { return _settings_save_timer; }
    QTimer* ui_tick_timer() const { return _ui_timer; }
    int64_t transport_frames() const { return _transport_frames; }
    int64_t transport_sr() const { return _transport_sr; }

    // ---- node registry, loading and scans ----
    void _open_audio_dialog(std::optional<QPointF> scene_pos = std::nullopt);
    void _on_file_dropped(const QString& path, QPointF scene_pos);
    const NodeRecord* _node_for_path(const QString& path) const;
    int _spawn_node(const QString& path, QPointF scene_pos, bool allow_duplicate = false);
    int _spawn_node_with(LoadBridge::Loader loader, const QString& label, const QString& path, QPointF scene_pos,
                         bool activate_on_load = false);
    void _on_load_finished(int node_id, WaveDocumentPtr doc, const QString& error);
    void _start_scan(int node_id);
    void _on_scan_progress(int node_id, double fraction);
    void _on_scan_finished(int node_id, bool ok);
    void _cancel_scan(int node_id);
    bool _is_scanning(int node_id) const;
    void _activate_node(int node_id);
    WaveDocumentPtr active_document() const;
    void _remove_node(int node_id);
    void _close_node(int node_id);
    void _close_active_node();
    void _close_all_nodes();
    void _set_node_time_mode(int node_id, const QString& mode);
    void _fit_node_width(int node_id);
    void _on_wave_selection_changed(int node_id, qint64 start, qint64 end);
    void _on_wave_cursor_moved(int node_id, qint64 frame);
    std::optional<int> _on_selection_dropped(int source_node_id, qint64 start, qint64 end, QPointF scene_pos);
    void _on_project_dropped(const QString& path);
    void _remember_open_dir(const QString& path);
    void _add_recent_audio(const QString& path);
    bool _block_if_busy(int node_id, const QString& what) const;
    bool _job_running() const;

    // ---- view state, Focus mode, preferences and overlays ----
    void set_focus_mode(bool on);
    void _layout_focus();
    void _unfocus_node();
    void _zoom_focused_waveform(double factor);
    void _reset_focused_waveform_zoom();
    QWidget* _focus_view_for_mode() const;
    QWidget* _blur_target() const;
    void _refresh_file_bar();
    // One refresh once control is back in the event loop: files opened in one turn (a
    // drop of many) build the file bar once instead of once per file.
    void _schedule_file_bar_refresh();
    void _on_file_bar_clicked(int node_id);
    void _on_selection_dropped_to_bar(int source_node_id, qint64 start, qint64 end);
    std::vector<const NodeRecord*> _nodes_in_open_order() const;
    nlohmann::ordered_json _get_tool_state() const;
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
    void _open_user_folder();
    void _on_update_result(const QString& title, const QString& message, const QString& url);
    void _toggle_snap(bool checked);

    // ---- project dirty flag and title ----
    void _mark_dirty();
    void _update_title();

    // ---- handlers of later work: connected, doing nothing yet (pellisar_tool_stubs.cpp) ----
    void _on_edit_action(const QString& key);
    void _on_edit_command(const QString& key);
    void _apply_edit(int node_id, const QString& key);
    void undo();
    void redo();
    void _new_project();
    void _open_project_dialog();
    bool _save_project();
    bool _save_as_project();
    bool _save_all();
    void _save_shortcut();
    bool _save_node(int node_id);
    bool _save_node_as(int node_id);
    void _new_audio_dialog(QPointF scene_pos);
    // A new untitled zero-frame node in the format the New Audio File values choose.
    void _create_blank_node(const ProcessValues& values, QPointF scene_pos);
    void _open_recent_audio(const QString& path, QPointF scene_pos);
    void _on_file_action(const QString& action, const QString& payload);
    void _on_selection_combined(int source_node_id, qint64 start, qint64 end, int target_node_id, qint64 frame,
                                const std::optional<std::vector<int>>& channels);
    void _on_node_marker(int node_id, const QString& action, int index);
    void _on_node_loop(int node_id, const QString& action, int index);
    void _on_loops_dragged(int node_id, const std::vector<LoopRange>& before, const std::vector<LoopRange>& after);
    void _on_markers_dragged(int node_id, const std::vector<Marker>& before, const std::vector<Marker>& after);
    void _show_riff_reader(int node_id);
    void _show_nks_tags(int node_id);
    void _capture_noise_profile(int node_id);
    // The node keeps `profile` as its captured noise profile; nothing when it is gone.
    void _set_noise_profile(int node_id, std::shared_ptr<const Block> profile);
    void _refresh_edit_actions();
    // The waveform's zero-crossing snap for this node (identity until snapping exists).
    std::function<int64_t(int64_t)> _make_snap_fn(int node_id);
    void _open_project(const QString& path);
    // Whether anything (a document or the project layout) waits to be saved, and the
    // question asked before it is dropped.
    void _confirm_unsaved_then(Callback on_ok, Callback on_cancel, bool include_project = true);
    // Every loaded document that is dirty or untitled, saved in open order; false at the
    // first that fails or whose dialog is cancelled.
    bool _save_all_unsaved_documents();
    // The records whose document has loaded and waits to be saved, in open order.
    std::vector<const NodeRecord*> _unsaved_documents() const;

    // ---- transport, devices, playback tick and recording ----
    // (pellisar_tool_transport.cpp, pellisar_tool_recording.cpp)
    std::optional<int> playing_node_id() const { return _playing_node_id; }
    std::optional<int> recording_node_id() const { return _rec_node_id; }
    int64_t recording_frames() const { return _rec_frames; }
    int64_t recording_pending_frames() const { return _rec_pending_frames; }
    QTimer* record_timer() const { return _rec_timer; }
    void _transport_play_toggled(bool checked);
    void _toggle_transport_from_shortcut();
    void _transport_play();
    void _on_stop_clicked();
    void _transport_stop();
    void _transport_rewind();
    void _transport_loop_toggled(bool checked);
    // Before `doc` changes: ends a take recording onto it and stops playback of it.
    void _stop_if_playing_doc(const WaveDocument& doc);
    bool _open_engine();
    int64_t _engine_rate_for(const WaveDocument* doc) const;
    void _on_audio_device_selected(const QString& name);
    void _on_buffer_size_selected(int size);
    void _on_audio_input_selected(const QString& name);
    void _on_master_vol_changed(double percent);
    void _ui_tick();
    void _set_ticking(bool on);
    void _clear_playhead();
    void _on_playback_finished();
    // Start-up: with the audio library present, says once why no output opens.
    void _report_audio_output();
    void _on_record_toggled(bool checked);
    bool _start_recording();
    void _poll_recording();
    // Makes the pending audio part of the document; false (pending kept) when it could
    // not be written. `final_flush`: the end of a take, which keeps the audio in memory
    // when the scratch store refuses it and leaves the view alone.
    bool _flush_recording(WaveDocument& doc, bool final_flush = false);
    // Ends the take and pushes its "Record" step; the record button is unchecked quietly.
    void _stop_recording();
    // Ends a running take as the Stop button does (the record button unchecked with its
    // signals blocked, then the take pushed as its own step). Every path that is about
    // to change, close or drop the recorded document calls this first; nothing without
    // a take.
    void _end_take_as_stop();

    // ---- editing commands (pellisar_tool_commands.cpp; their host is EditorCommandHost) ----
    // What the commands reach the editor through.
    CommandHost& command_host();
    // Every loaded document's listener that keeps the file bar and the edit row current;
    // attached once per document, for as long as it lives.
    void _on_doc_event_for_actions(std::string_view event, const EventValues& values);
    void _listen_for_actions(WaveDocument& doc);

    // Reported in "Tool error in {where}" by the shortcut duplicates' warning.
    void _on_focus_changed_for_shortcuts(QWidget* old_widget, QWidget* now);

    // ---- saving audio, new audio files and the File actions ----
    // (pellisar_tool_saving.cpp, pellisar_tool_files.cpp)
    // Streams `doc` into `path` through the core's writer in the "Saving" modal job
    // (message: the file name and an ellipsis); false when the write failed, was
    // cancelled or another job runs (the runner logged the first two).
    bool _write_document(const WaveDocumentPtr& doc, const QString& path, bool dither);
    // Saves the node's document to `path`; on success the document, the record, the
    // header and the file bar take the new path and the clean state, and the folder
    // and the file enter last_save_dir and the recent audio list.
    bool _save_node_to(int node_id, const QString& path);
    // last_save_dir = the folder of `path` (nothing for a bare file name).
    void _add_recent_audio_dir(const QString& path);
    // "Untitled N" with the smallest N >= 1 that no open node's label uses.
    QString _next_untitled_name() const;

    // ---- project files, recent lists and the unsaved-changes question ----
    // (pellisar_tool_project.cpp and pellisar_tool_prompt.cpp; New, Open, Save and Save As
    // of a project and the recent-audio entries are declared with the handlers above.)
    std::optional<QString> current_project_path() const { return _project_path; }
    const std::vector<std::string>& recent_projects() const { return _recent_projects; }
    const std::vector<std::string>& recent_audio() const { return _recent_audio; }
    bool has_pending_restore(int node_id) const { return _pending_restore.count(node_id) != 0; }
    // A recent project entry: a file that is gone leaves the list with a warning.
    void _open_recent_project(const QString& path);
    // A recent audio entry of the File menu: opened where the canvas was last clicked.
    void _open_recent_audio_at_last_click(const QString& path);
    // Writes the project to `path` (made current first); false, with the previous path
    // back, when it could not be written.
    bool _write_project(const QString& path);
    // {"nodes": [...], "canvas": {...}} as the current project file stores them.
    nlohmann::ordered_json _get_project_state() const;
    // The stored view state of a project node, applied once its document has loaded.
    void _apply_node_restore(WaveDocument& doc, const nlohmann::ordered_json& node, WaveNodeItem* item);
    void _add_to_recents(const QString& path);
    bool _anything_dirty(bool include_project) const;

private:
    struct ScanBatch {
        std::shared_ptr<CancelToken> token;
        int pending = 0;     // jobs of the batch not reported yet
        bool failed = false; // a job of the batch raised
    };

    void _build_state();
    void _build_workers();
    void _build_timers();
    void _build_layout();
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
    void _delete_node_window(WaveNodeItem* item);
    void _close_now(int node_id);
    void _reopen_failed_scan(int node_id);
    void _center_on_node(int node_id);
    void _end_scanning(int node_id, bool overview_ready);
    // Refuses with the in-progress INFO line while a modal job runs.
    bool _refuse_while_job_runs();
    WaveNodeItem* _item_of(int node_id) const;
    bool _minimap_on_screen() const;

    // ---- project files (pellisar_tool_project.cpp) ----
    QString _project_name() const;  // the file's name without its extension, or "Untitled"
    QString _projects_folder() const;
    void _start_new_project();
    void _rebuild_from_project(const QString& path, const nlohmann::ordered_json& root);
    // The stored path of a project node resolved on this machine; empty when no file fits.
    QString _resolve_project_node_path(const QString& stored) const;
    nlohmann::ordered_json _node_object(const NodeRecord& record, const QString& base) const;
    NodeGeometry _stored_geometry(const NodeRecord& record) const;
    QStringList _unsaved_prompt_lines(bool include_project) const;
    // While held, file bar refreshes wait and one runs when the hold ends: a project's
    // rebuild closes and spawns many nodes, and each would rebuild every pill.
    void _hold_file_bar();
    void _release_file_bar();
    int _file_bar_holds = 0;
    bool _file_bar_stale = false;

    AppContext& _context;
    UrlOpener _folder_opener = open_url_on_desktop;
    MenuAddresses _addresses;

    std::optional<QString> _project_path;
    bool _is_dirty = false;
    bool _is_loading = false;
    bool _shutting_down = false;
    std::vector<std::string> _recent_projects;
    std::vector<std::string> _recent_audio;
    bool _dark_mode_enabled = false;
    QString _time_format;
    bool _snap_zero_crossing = false;
    int64_t _transport_frames = 0;
    int64_t _transport_sr = 0;

    std::map<int, NodeRecord> _nodes;
    int _node_counter = 0;
    std::optional<int> _active_node_id;
    NodeSignals* _node_signals = nullptr;
    WaveformSignals* _wave_signals = nullptr;

    LoadBridge* _load_bridge = nullptr;
    ResultPacer* _worker_results = nullptr;  // load and scan ends, a few per turn

    bool _focus_mode = false;
    std::map<int, NodeGeometry> _canvas_geometry;
    std::optional<int> _focused_node_id;
    bool _minimap_was_visible = true;
    // The scene point the canvas shows in the middle of its viewport when Focus mode ends:
    // its centre when the mode began, or the centre of a project opened meanwhile.
    QPointF _canvas_centre_to_restore;

    WorkerPools _pools;
    ScanBridge* _scan_bridge = nullptr;
    std::map<int, ScanBatch> _scan_batches;
    std::map<int, int> _stale_scan_reports;  // reports still due from cancelled batches
    ModalJobRunner* _jobs = nullptr;
    std::unique_ptr<BusyGuard> _busy_guard;

    std::unique_ptr<AudioClipboard> _clipboard;
    std::unique_ptr<EditorCommandHost> _command_host;
    std::unique_ptr<AudioEngine> _engine;
    std::optional<int> _playing_node_id;
    std::map<int, nlohmann::ordered_json> _pending_restore;

    QTimer* _ui_timer = nullptr;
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
    // ---- transport, devices, playback tick and recording ----
    // The stored device buffer (the default when unset or out of bounds) and capture device.
    int _stored_buffer_size() const;
    QString _stored_input_name() const;
    void _add_to_take(const WaveDocument& doc, Block block);
    Block _joined_pending(int64_t channels) const;
    void _forget_take();
    QTimer* _rec_timer = nullptr;
    std::optional<int> _rec_node_id;
    SegmentListPtr _rec_before;         // the content when the take started
    std::vector<Segment> _rec_blocks;   // the audio flushed so far, in order
    std::vector<Block> _rec_pending;    // captured blocks in the document's channel count
    int64_t _rec_pending_frames = 0;
    int64_t _rec_frames = 0;
};

// The application's ToolFactory.
HostedTool* make_pellisar_tool(AppContext& context, QWidget* parent);

}  // namespace pellisar
