// The editor's construction (the views and the objects it owns), its connection tables,
// the window shortcuts with their focus gate, and the host hooks.
#include "main/pellisar_tool.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShortcut>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QTextEdit>
#include <QThreadPool>
#include <QTimer>
#include <QVBoxLayout>

#include <chrono>
#include <map>

#include "about/svg_pixmap.h"
#include "app/app_context.h"
#include "app_constants/app_constants.h"
#include "app_constants/palette.h"
#include "app_constants/prompt_menu_constants.h"
#include "app_constants/services_constants.h"
#include "app_constants/window_constants.h"
#include "audio_engine/audio_engine.h"
#include "canvas/focus_view.h"
#include "canvas/wave_canvas.h"
#include "commands/node_menu_commands.h"
#include "file_bar/file_bar.h"
#include "helpers_app/guarded_slot.h"
#include "helpers_app/path_text.h"
#include "helpers_app/standard_keys.h"
#include "knob/toolbar_knob.h"
#include "logger/log_view.h"
#include "main/audio_saving.h"
#include "main/busy_guard.h"
#include "main/edit_front_doors.h"
#include "main/editor_command_host.h"
#include "main/editor_constants.h"
#include "main/editor_overlays.h"
#include "main/file_actions.h"
#include "main/file_bar_sync.h"
#include "main/focus_mode.h"
#include "main/load_bridge.h"
#include "main/marker_drag_steps.h"
#include "main/modal_job_runner.h"
#include "main/node_flows.h"
#include "main/node_menu_commands.h"
#include "main/node_registry.h"
#include "main/project_session.h"
#include "main/project_flows.h"
#include "main/recorder.h"
#include "main/scan_scheduler.h"
#include "main/scratch_cap.h"
#include "main/transport.h"
#include "main/turn_pacer.h"
#include "main/view_preferences.h"
#include "menus/main_menu.h"
#include "nodes/clipboard.h"
#include "nodes_ui/wave_node_item.h"
#include "nodes_ui/node_signals.h"
#include "settings/setting_truth.h"
#include "settings/settings_constants.h"
#include "settings/settings_keys.h"
#include "toolbar/main_toolbar.h"
#include "waveform/waveform_signals.h"

namespace pellisar {
namespace {

using Json = nlohmann::ordered_json;

// Turns Qt's device names into the standard strings the menu's device providers return, keeping
// the engine's order; an empty list gives an empty vector.
std::vector<std::string> device_names(const QStringList& names) {
    std::vector<std::string> out;
    for (const QString& name : names) out.push_back(name.toStdString());
    return out;
}

// Widgets that take the editing keys themselves while they hold the focus.
bool is_text_field(const QWidget* widget) {
    // Qt reports a null focus widget when no widget of the application holds the focus. That
    // counts as no text field, so the gated shortcuts are switched on in that case.
    if (!widget) return false;
    if (qobject_cast<const QLineEdit*>(widget) || qobject_cast<const QAbstractSpinBox*>(widget) ||
        qobject_cast<const QPlainTextEdit*>(widget) || qobject_cast<const QTextEdit*>(widget)) {
        return true;
    }
    // A combo box counts only while it is editable. One with a fixed list has no text to cut or
    // paste, so the editor's own Cut, Copy and Undo stay active while it has the focus.
    const auto* combo = qobject_cast<const QComboBox*>(widget);
    return combo && combo->isEditable();
}

}  // namespace

PellisarTool::PellisarTool(AppContext& context, QWidget* parent, MenuAddresses addresses)
    : HostedTool(parent),
      _context(context),
      _addresses(std::move(addresses)),
      _file_log(std::make_unique<LogLatch>(context.log_fn())) {
    // The steps run in order of need. The registry and signal hubs come first, then the workers
    // that take the registry, then the views, then the objects that hold references to those
    // views, then the menu, which reads the transport and the preferences. Connections and
    // shortcuts follow once their senders and receivers exist. Moving a step up would dereference
    // a pointer that has not been set. Lambdas that capture `this` may name later members, because
    // they read them only when called.
    _build_state();
    _build_workers();
    _build_timers();
    _build_layout();
    _build_objects();
    _build_main_menu();
    _connect_signals();
    _bind_shortcuts();
    _finish_construction();
}

PellisarTool::~PellisarTool() {
    // Late results must not reach a registry that is being torn down.
    _shutting_down = true;
    _scans->cancel_all();  // a scan left running goes on without the editor (worker_pools.h)
    _node_work->clear();  // what waits reaches into this editor, which is going
    // Clearing here, in the destructor's body, deletes the node windows and emits `removed` while
    // the members and child objects are still whole. Left to the registry's own destructor, that
    // would happen during the deletion of Qt children, after the members held by unique_ptr are
    // gone. After on_unload the registry is already empty and this does nothing.
    _registry->clear();
}

void PellisarTool::_build_state() {
    // These three are children of the editor, so Qt deletes them with it. The two signal hubs are
    // handed to NodeFlows later and wired up in _connect_file_bar_and_hubs, so one set of
    // connections serves the nodes that report through them.
    _registry = new NodeRegistry(this);
    _node_signals = new NodeSignals(this);
    _wave_signals = new WaveformSignals(this);
}

void PellisarTool::_build_workers() {
    _node_work = new TurnPacer(
        TurnPacer::Budget{NODE_WINDOWS_PER_TURN, WORKER_RESULTS_PER_TURN,
                          std::chrono::microseconds(NODE_WORK_TURN_BUDGET_US), WORKER_RESULTS_PER_TURN_MAX,
                          NODE_WORK_IN_VIEW_PER_TURN_MAX},
        this);
    _load_bridge = new LoadBridge(this);
    // Whether a node's window shows in the canvas's view: its work costs a repaint.
    const auto node_in_view = [this](int node_id) {
        // The canvas is made later, in _build_layout, while this test is already handed to the
        // scan scheduler and the load handler here. Until then the answer is that no node is in
        // view.
        return _canvas && _canvas->shows_item(_registry->item_of(node_id));
    };
    // A load result takes two hops. The queued connection delivers it from the editor's event loop
    // and not inside the emit, and the handler then posts it to the pacer, which shares out the
    // results over turns. The document and the error text are captured by value because the posted
    // work runs after this handler has returned.
    connect(
        _load_bridge, &LoadBridge::finished, this,
        [this, node_in_view](int node_id, const WaveDocumentPtr& document, const QString& error) {
            // Whether the node is in view is worked out now, when the result is posted, not when
            // the work runs. Scrolling the canvas in between does not change how this entry was
            // filed.
            _node_work->post(TurnPacer::Lane::results,
                             [this, node_id, document, error] { _nodes->_on_load_finished(node_id, document, error); },
                             node_in_view(node_id));
        },
        Qt::QueuedConnection);

    _pools = std::make_unique<WorkerPools>(this);
    _scans = new ScanScheduler(_context, *_registry, _pools->scan(), *_node_work, this);
    _scans->set_in_view(node_in_view);

    _clipboard = std::make_unique<AudioClipboard>();
    _scratch_cap = std::make_unique<ScratchCap>(*_registry, *_clipboard);
    // The guard asks through callbacks instead of holding the job runner, which _build_layout has
    // not made yet; hence the test of `_jobs` before use. Documents are handed over as pointers to
    // const, so the guard can look at them but not edit them.
    _busy_guard = std::make_unique<BusyGuard>(
        [this] { return _jobs && _jobs->job_running(); },
        [this](int node_id) -> std::shared_ptr<const WaveDocument> { return _registry->document_of(node_id); },
        _context.log_fn());
}

void PellisarTool::_build_timers() {
    // The timer is only prepared here. on_load starts it, and only if the setting and the address
    // allow a check; on_unload stops it, so a quick close does not start one.
    _launch_check_timer = new QTimer(this);
    _launch_check_timer->setSingleShot(true);
    _launch_check_timer->setInterval(UPDATE_CHECK_LAUNCH_DELAY_MS);
    connect(_launch_check_timer, &QTimer::timeout, this,
            guarded(_context, this, &PellisarTool::_start_launch_check, "_start_launch_check"));
}

void PellisarTool::_build_layout() {
    _toolbar = new MainToolbar(_context, this);
    auto* separator = new QFrame(this);
    separator->setFixedHeight(1);
    separator->setStyleSheet(QStringLiteral("background-color: %1; border: none;").arg(COLOR_BORDER_IDLE.color().name()));
    _file_bar = new FileBar(this);
    _canvas = new WaveCanvas(_context, this);
    set_node_menu_rows(node_menu_rows_from_table());
    _focus_view = new FocusView(_context, this);
    // The stack shows one of the two views at a time and starts on the canvas. Focus mode receives
    // the stack as well as both views.
    _view_stack = new QStackedWidget(this);
    _view_stack->addWidget(_canvas);
    _view_stack->addWidget(_focus_view);
    _view_stack->setCurrentWidget(_canvas);

    auto* row = new QHBoxLayout();
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(MAIN_SPACING);
    row->addWidget(_view_stack, 1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(_toolbar);
    layout->addWidget(separator);
    layout->addWidget(_file_bar);
    // The stretch of 1 gives spare height to the view row. The toolbar, the separator and the file
    // bar have stretch 0 and so keep their own height when the window grows.
    layout->addLayout(row, 1);

    // The overlays and the edit front doors do not exist yet. Both callbacks read the member when
    // they run, so the runner can be made now, provided that no job starts before construction is
    // over.
    _jobs = new ModalJobRunner(
        window(), _pools->job(), _context.log_fn(), [this] { return _overlays->_blur_target(); },
        [this] { _edits->_refresh_edit_actions(); }, this);
}

// The objects that need the views they drive: the transport and its recorder the
// toolbar, the session the canvas whose view a project stores, Focus mode the two views
// and the session whose layout mark its own window moves leave alone,
// the preferences and the file bar's sync theirs; the command host and the objects that
// hand over to it; then the flows, each after those it reaches: saving, the node flows (a
// close may save), the project flows (they spawn, close and save) and the File actions
// over all three.
void PellisarTool::_build_objects() {
    _transport = new Transport(_context, *_registry, *_scratch_cap, *_toolbar, *_busy_guard, this);
    // The session and Focus mode need each other. Focus mode takes the session by reference, so
    // the session is made first and reaches back through a lambda that looks up `_focus` when
    // called. Nothing may ask the session for stored geometry before the next statement has run.
    _session = new ProjectSession(
        _context, *_registry, *_canvas, [this](const NodeRecord& record) { return _focus->_stored_geometry(record); },
        this);
    _focus = new FocusMode(*_registry, *_canvas, *_focus_view, *_view_stack, *_toolbar, *_session, this);
    const auto shutting_down = [this] { return _shutting_down; };
    _prefs = new ViewPreferences(_context, *_canvas, *_toolbar, *_focus, *_transport, shutting_down, this);
    // The same kind of loop: NodeFlows takes this object by reference further down, while the two
    // callbacks here need NodeFlows. They look up `_nodes` when called, so a click or a drop on
    // the bar must not be handled before it is set.
    _file_bars = new FileBarSync(
        *_registry, *_file_bar, *_focus, *_canvas, *_node_work,
        {[this](int node_id) { _nodes->_center_on_node(node_id); },
         [this](int source, qint64 start, qint64 end, QPointF pos) {
             return _nodes->_on_selection_dropped(source, start, end, pos);
         }},
        shutting_down, this);
    _command_host = std::make_unique<EditorCommandHost>(
        EditorCommandHost::Parts{*this, *_registry, *_transport, *_scans, *_session, *_jobs, *_busy_guard, *_scratch_cap,
                                 _file_log->fn()},
        _context, *_clipboard);
    _edits = new EditFrontDoors(*_command_host, *_registry, *_scans, *_jobs, *_toolbar, *_clipboard, this);
    _drags = new MarkerDragSteps(*_registry, *_command_host, this);
    // The pointer is copied into the lambdas below, so it is fixed at the moment of capture.
    // Unlike the lambdas that capture `this`, these work only if the object already exists, which
    // is why the preferences and the edit front doors are made before the hooks that use them.
    ViewPreferences* prefs = _prefs;
    _node_commands = new NodeMenuCommands(*_command_host, [prefs] { return prefs->_snapping_zero_crossings(); }, this);
    EditFrontDoors* edits = _edits;
    // The command host had to come before the edit front doors, which take it by reference, so the
    // calls back to them are supplied now. The entries are matched by position, so their order
    // must follow the hooks type. Those that name `_nodes` and `_overlays` look them up when
    // called, since both are made later.
    _command_host->set_hooks({
        [edits] { edits->_refresh_edit_actions(); },
        [this] { return _overlays->_blur_target(); },
        [prefs] { return prefs->_snapping_zero_crossings(); },
        [this](int node_id) { _nodes->_remove_single_node(node_id); },
        [this](int node_id, WaveDocumentPtr doc, const QString& error) { _nodes->_on_load_finished(node_id, doc, error); },
    });
    _saving = new AudioSaving(_context, *this, *_registry, *_session, *_jobs, *_busy_guard, *_command_host, this);
    NodeMenuCommands* node_commands = _node_commands;
    // One set of hooks is filled once and passed to both the node flows and the project flows. It
    // has to follow the node commands and the edit front doors, whose pointers it captures by
    // value.
    _hooks = ViewHooks{.blur_target = [this] { return _overlays->_blur_target(); },
                       .make_snap_fn = [node_commands](int node_id) { return node_commands->_make_snap_fn(node_id); },
                       .listen_for_actions = [edits](WaveDocument& doc) { edits->_listen_for_actions(doc); },
                       .shutting_down = shutting_down};
    _nodes = new NodeFlows({_context, *this, *_registry, *_session, *_scans, *_focus, *_transport, *_canvas,
                            *_file_bars, *_load_bridge, _pools->load(), *_node_work, *_node_signals, _wave_signals, *_busy_guard,
                            *_saving, _file_log->fn(), _hooks},
                           this);
    _projects = new ProjectFlows({_context, *this, *_registry, *_session, *_focus, *_transport, *_canvas, *_file_bars,
                                  *_node_work, *_busy_guard, *_nodes, *_saving, _hooks},
                                 this);
    _file_actions = new FileActions({_context, *_registry, *_session, *_focus, *_canvas, *_busy_guard, *_command_host,
                                     *_nodes, *_projects, *_saving},
                                    this);
}

void PellisarTool::_build_main_menu() {
    MenuServices services = MenuServices::of(_context);
    // The addresses given to the constructor replace whatever the context's services carry. This
    // must come before the next statement, which moves the services into the menu.
    services.addresses = _addresses;
    _menu = new MainMenu(std::move(services), this);
    _overlays = new EditorOverlays(_context, *this, *_focus, *_toolbar, *_menu, _addresses.website, this);
    ViewPreferences* prefs = _prefs;
    _menu->set_ui_state_provider([prefs] { return prefs->_get_tool_state(); });
    AudioEngine& engine = _transport->engine();
    // The device lists are offered only when the engine can be used, while the error provider
    // below is set either way, so the menu can still ask for the reason. Each provider queries the
    // engine when called, so it reports the devices known at that moment and not those at startup.
    // The engine is captured by reference and belongs to the transport.
    if (engine.is_available()) {
        _menu->set_audio_devices_provider([&engine] { return device_names(engine.list_output_devices()); });
        _menu->set_audio_inputs_provider([&engine] { return device_names(engine.input_devices()); });
    }
    _menu->set_audio_error_provider([&engine] { return engine.import_error().toStdString(); });
}

void PellisarTool::_connect_signals() {
    // These links join objects that do not call each other directly. The file bar is redrawn after
    // a change of mode, of unsaved state, of a save or of the nodes; the edit buttons are
    // refreshed after changes in scanning, nodes or recording. A new source of such a change needs
    // its own connection here, or the display keeps its old state.
    connect(_registry, &NodeRegistry::activated, _nodes, &NodeFlows::_on_node_activated);
    connect(_scans, &ScanScheduler::scanning_changed, _edits, &EditFrontDoors::_refresh_edit_actions);
    connect(_transport, &Transport::readout_changed, _prefs, &ViewPreferences::_refresh_time_display);
    connect(_session, &ProjectSession::title_changed, _overlays, &EditorOverlays::_show_title);
    connect(_focus, &FocusMode::mode_changed, _file_bars, &FileBarSync::_refresh_file_bar);
    connect(_edits, &EditFrontDoors::dirty_changed, _file_bars, &FileBarSync::_refresh_file_bar);
    connect(_saving, &AudioSaving::file_bar_changed, _file_bars, &FileBarSync::_refresh_file_bar);
    connect(_nodes, &NodeFlows::edit_row_changed, _edits, &EditFrontDoors::_refresh_edit_actions);
    connect(&_transport->recorder(), &Recorder::edit_row_changed, _edits, &EditFrontDoors::_refresh_edit_actions);
    connect(_nodes, &NodeFlows::file_bar_changed, _file_bars, &FileBarSync::_refresh_file_bar);
    connect(_nodes, &NodeFlows::file_bar_refresh_due, _file_bars, &FileBarSync::_schedule_file_bar_refresh);
    connect(_nodes, &NodeFlows::time_display_changed, _prefs, &ViewPreferences::_refresh_time_display);
    _connect_toolbar();
    _connect_canvas();
    _connect_main_menu();
    _connect_node_host(_canvas);
    _connect_node_host(_focus_view);
    _connect_focus_view();
    _connect_file_bar_and_hubs();
}

void PellisarTool::_connect_toolbar() {
    MainToolbar* t = _toolbar;
    Transport* p = _transport;
    Recorder* r = &_transport->recorder();
    ViewPreferences* v = _prefs;
    EditorOverlays* o = _overlays;
    const AppContext& c = _context;
    connect(t, &MainToolbar::menu_clicked, o, &EditorOverlays::_show_main_menu);
    // The string beside a guarded method repeats its name by hand. The compiler does not compare
    // the two, so renaming a method means changing its string as well.
    connect(t, &MainToolbar::log_toggled, v, guarded(c, v, &ViewPreferences::_toggle_logger, "_toggle_logger"));
    connect(t, &MainToolbar::minimap_toggled, v, guarded(c, v, &ViewPreferences::_toggle_minimap, "_toggle_minimap"));
    connect(t, &MainToolbar::edit_action_requested, _edits,
            guarded(c, _edits, &EditFrontDoors::_on_edit_action, "_on_edit_action"));
    connect(t, &MainToolbar::record_toggled, r, guarded(c, r, &Recorder::_on_record_toggled, "_on_record_toggled"));
    connect(t, &MainToolbar::rewind_clicked, p, guarded(c, p, &Transport::_transport_rewind, "_transport_rewind"));
    connect(t, &MainToolbar::play_toggled, p,
            guarded(c, p, &Transport::_transport_play_toggled, "_transport_play_toggled"));
    connect(t, &MainToolbar::stop_clicked, p, guarded(c, p, &Transport::_on_stop_clicked, "_on_stop_clicked"));
    connect(t, &MainToolbar::loop_toggled, p,
            guarded(c, p, &Transport::_transport_loop_toggled, "_transport_loop_toggled"));
    connect(t, &MainToolbar::time_format_toggled, v,
            guarded(c, v, &ViewPreferences::_toggle_time_format, "_toggle_time_format"));
    connect(t, &MainToolbar::vol_changed, p, &Transport::_on_master_vol_changed);
    connect(t, &MainToolbar::snap_toggled, v, guarded(c, v, &ViewPreferences::_toggle_snap, "_toggle_snap"));
    connect(t, &MainToolbar::zoom_changed, v, &ViewPreferences::_on_zoom_slider_changed);
    connect(t, &MainToolbar::focus_mode_toggled, _focus,
            guarded(c, _focus, &FocusMode::set_focus_mode, "set_focus_mode"));
    connect(t, &MainToolbar::about_clicked, o, guarded(c, o, &EditorOverlays::_show_about, "_show_about"));
    ProjectFlows* j = _projects;
    connect(t, &MainToolbar::project_new_requested, j, guarded(c, j, &ProjectFlows::_new_project, "_new_project"));
    connect(t, &MainToolbar::project_open_requested, j,
            guarded(c, j, &ProjectFlows::_open_project_dialog, "_open_project_dialog"));
    connect(t, &MainToolbar::project_save_requested, j, guarded(c, j, &ProjectFlows::_save_project, "_save_project"));
    connect(t, &MainToolbar::project_save_as_requested, j,
            guarded(c, j, &ProjectFlows::_save_as_project, "_save_as_project"));
    FileActions* f = _file_actions;
    connect(t, &MainToolbar::save_all_requested, f, guarded(c, f, &FileActions::_save_all, "_save_all"));
    // The dialog is opened without a position from here and with one from the canvas. A bare
    // member pointer cannot leave out an argument, so a lambda makes the call.
    connect(t, &MainToolbar::audio_open_requested, _nodes,
            guarded_call<>(c, "_open_audio_dialog", [this] { _nodes->_open_audio_dialog(); }));
}

void PellisarTool::_connect_canvas() {
    WaveCanvas* v = _canvas;
    const AppContext& c = _context;
    // The canvas fetches the recent list from the session on request, so it needs no signal to
    // learn that the list has changed.
    _canvas->set_recent_audio_provider([this] { return _session->recent_audio(); });
    connect(v, &WaveCanvas::zoom_changed, _prefs, &ViewPreferences::_sync_zoom_slider);
    connect(v, &NodeHostMixin::open_recent_audio_requested, _projects,
            guarded(c, _projects, &ProjectFlows::_open_recent_audio, "_open_recent_audio"));
    NodeFlows* n = _nodes;
    connect(v, &WaveCanvas::node_close_active_requested, n,
            guarded(c, n, &NodeFlows::_close_active_node, "_close_active_node"));
    connect(v, &NodeHostMixin::open_file_requested, n,
            guarded_call<QPointF>(c, "_open_audio_dialog", [n](QPointF pos) { n->_open_audio_dialog(pos); }));
    connect(v, &NodeHostMixin::new_file_requested, _file_actions,
            guarded(c, _file_actions, &FileActions::_new_audio_dialog, "_new_audio_dialog"));
    connect(v, &NodeHostMixin::fit_requested, _prefs,
            guarded(c, _prefs, &ViewPreferences::_fit_to_content, "_fit_to_content"));
    // The focus view's resize signal leads to the same method in _connect_focus_view, so a size
    // change seen by either view in the stack lays out Focus mode again.
    connect(v, &WaveCanvas::viewport_resized, _focus, guarded(c, _focus, &FocusMode::_layout_focus, "_layout_focus"));
}

void PellisarTool::_connect_main_menu() {
    MainMenu* m = _menu;
    ViewPreferences* v = _prefs;
    EditorOverlays* o = _overlays;
    const AppContext& c = _context;
    connect(m, &MainMenu::dark_mode_toggled, v,
            guarded(c, v, &ViewPreferences::_toggle_dark_mode, "_toggle_dark_mode"));
    connect(m, &MainMenu::fit_to_content_requested, v,
            guarded(c, v, &ViewPreferences::_fit_to_content, "_fit_to_content"));
    connect(m, &MainMenu::about_requested, o, guarded(c, o, &EditorOverlays::_show_about, "_show_about"));
    connect(m, &MainMenu::open_user_folder_requested, o,
            guarded(c, o, &EditorOverlays::_open_user_folder, "_open_user_folder"));
    connect(m, &MainMenu::update_result, o,
            guarded(c, o, &EditorOverlays::_on_update_result, "_on_update_result"));
    connect(m, &MainMenu::file_action, _file_actions,
            guarded(c, _file_actions, &FileActions::_on_file_action, "_on_file_action"));
    Transport* p = _transport;
    connect(m, &MainMenu::audio_device_selected, p,
            guarded(c, p, &Transport::_on_audio_device_selected, "_on_audio_device_selected"));
    connect(m, &MainMenu::audio_input_selected, p,
            guarded(c, p, &Transport::_on_audio_input_selected, "_on_audio_input_selected"));
    connect(m, &MainMenu::buffer_size_selected, p,
            guarded(c, p, &Transport::_on_buffer_size_selected, "_on_buffer_size_selected"));
}

// The canvas and the focus view carry the same node requests, drops and transport key.
void PellisarTool::_connect_node_host(NodeHostMixin* h) {
    NodeMenuCommands* n = _node_commands;
    const AppContext& c = _context;
    NodeFlows* f = _nodes;
    connect(h, &NodeHostMixin::file_dropped, f, guarded(c, f, &NodeFlows::_on_file_dropped, "_on_file_dropped"));
    connect(h, &NodeHostMixin::project_dropped, _projects,
            guarded(c, _projects, &ProjectFlows::_on_project_dropped, "_on_project_dropped"));
    connect(h, &NodeHostMixin::selection_dropped, f,
            guarded(c, f, &NodeFlows::_on_selection_dropped, "_on_selection_dropped"));
    connect(h, &NodeHostMixin::selection_combined, n,
            guarded(c, n, &NodeMenuCommands::_on_selection_combined, "_on_selection_combined"));
    connect(h, &NodeHostMixin::transport_toggle_requested, _transport,
            guarded(c, _transport, &Transport::_toggle_transport_from_shortcut, "_toggle_transport_from_shortcut"));
    connect(h, &NodeHostMixin::node_close_requested, f, guarded(c, f, &NodeFlows::_close_node, "_close_node"));
    connect(h, &NodeHostMixin::node_fit_requested, f, guarded(c, f, &NodeFlows::_fit_node_width, "_fit_node_width"));
    connect(h, &NodeHostMixin::node_time_mode_requested, f,
            guarded(c, f, &NodeFlows::_set_node_time_mode, "_set_node_time_mode"));
    connect(h, &NodeHostMixin::node_riff_requested, n,
            guarded(c, n, &NodeMenuCommands::_show_riff_reader, "_show_riff_reader"));
    connect(h, &NodeHostMixin::node_nks_requested, n, guarded(c, n, &NodeMenuCommands::_show_nks_tags, "_show_nks_tags"));
    connect(h, &NodeHostMixin::node_capture_noise_requested, n,
            guarded(c, n, &NodeMenuCommands::_capture_noise_profile, "_capture_noise_profile"));
    connect(h, &NodeHostMixin::node_marker_requested, n,
            guarded(c, n, &NodeMenuCommands::_on_node_marker, "_on_node_marker"));
    AudioSaving* s = _saving;
    connect(h, &NodeHostMixin::node_save_requested, s, guarded(c, s, &AudioSaving::_save_node, "_save_node"));
    connect(h, &NodeHostMixin::node_save_as_requested, s, guarded(c, s, &AudioSaving::_save_node_as, "_save_node_as"));
    connect(h, &NodeHostMixin::node_edit_requested, _edits,
            guarded(c, _edits, &EditFrontDoors::_apply_edit, "_apply_edit"));
    connect(h, &NodeHostMixin::node_loop_requested, n, guarded(c, n, &NodeMenuCommands::_on_node_loop, "_on_node_loop"));
}

void PellisarTool::_connect_focus_view() {
    FocusView* v = _focus_view;
    const AppContext& c = _context;
    FocusMode* f = _focus;
    connect(v, &FocusView::viewport_resized, f, guarded(c, f, &FocusMode::_layout_focus, "_layout_focus"));
    connect(v, &FocusView::waveform_zoom_requested, f,
            guarded(c, f, &FocusMode::_zoom_focused_waveform, "_zoom_focused_waveform"));
    connect(v, &FocusView::waveform_zoom_reset_requested, f,
            guarded(c, f, &FocusMode::_reset_focused_waveform_zoom, "_reset_focused_waveform_zoom"));
}

void PellisarTool::_connect_file_bar_and_hubs() {
    const AppContext& c = _context;
    FileBarSync* b = _file_bars;
    connect(_file_bar, &FileBar::file_clicked, b, guarded(c, b, &FileBarSync::_on_file_bar_clicked, "_on_file_bar_clicked"));
    connect(_file_bar, &FileBar::file_close_requested, _nodes,
            guarded(c, _nodes, &NodeFlows::_close_node, "_close_node"));
    connect(_file_bar, &FileBar::selection_dropped, b,
            guarded(c, b, &FileBarSync::_on_selection_dropped_to_bar, "_on_selection_dropped_to_bar"));

    NodeSignals* n = _node_signals;
    // A close request can come from a host view, the file bar or this hub, and each ends in the
    // same _close_node. Whatever must happen when a single node is closed on request belongs in
    // that method, not in one of the connections.
    connect(n, &NodeSignals::close_requested, _nodes, guarded(c, _nodes, &NodeFlows::_close_node, "_close_node"));
    connect(n, &NodeSignals::save_requested, _saving, guarded(c, _saving, &AudioSaving::_save_node, "_save_node"));
    NodeRegistry* r = _registry;
    // Activation passes through the registry: the hub's signal calls _activate_node, which raises
    // the window, stores the id and emits the registry's own `activated`, and that reaches
    // NodeFlows::_on_node_activated. An unknown id stops in the registry with no signal. An id
    // that is already active is announced again.
    connect(n, &NodeSignals::activated, r, guarded(c, r, &NodeRegistry::_activate_node, "_activate_node"));
    // Moving or resizing a window changes what the project stores, so both mark it dirty. A resize
    // also tells the canvas that its content has changed. Direct connections run in the order they
    // were made, so the session is marked first.
    connect(n, &NodeSignals::resized, _session, &ProjectSession::_mark_dirty);
    connect(n, &NodeSignals::resized, _canvas, &WaveCanvas::notify_content_changed);
    connect(n, &NodeSignals::moved, _session, &ProjectSession::_mark_dirty);

    WaveformSignals* w = _wave_signals;
    connect(w, &WaveformSignals::selection_changed, _nodes, &NodeFlows::_on_wave_selection_changed);
    connect(w, &WaveformSignals::cursor_moved, _nodes, &NodeFlows::_on_wave_cursor_moved);
    MarkerDragSteps* d = _drags;
    connect(w, &WaveformSignals::loops_changed, d, guarded(c, d, &MarkerDragSteps::_on_loops_dragged, "_on_loops_dragged"));
    connect(w, &WaveformSignals::markers_changed, d,
            guarded(c, d, &MarkerDragSteps::_on_markers_dragged, "_on_markers_dragged"));
    connect(w, &WaveformSignals::pressed, r, guarded(c, r, &NodeRegistry::_activate_node, "_activate_node"));
}

void PellisarTool::_bind_shortcuts() {
    // One row of the shortcut table. A row may have several key sequences for one command; the
    // name identifies it in the duplicate warning and in the guarded call. A gated row is switched
    // off while a text field holds the focus.
    struct Binding {
        std::vector<QKeySequence> keys;
        std::string name;
        std::function<void()> command;
        bool gated;
    };
    // Where the platform binds a standard key to nothing, its conventional sequence.
    const auto standard = [](QKeySequence::StandardKey key) { return standard_key_sequences(key); };
    EditFrontDoors* e = _edits;
    // The returned command keeps only the pointer to `key`, not a copy of the text, and runs long
    // after this function has ended. Pass string literals, which live as long as the program; the
    // buffer of a temporary string would be gone by then.
    const auto edit = [e](const char* key) { return [e, key] { e->_on_edit_command(QString::fromLatin1(key)); }; };
    // Order matters: when two rows claim the same sequence, the earlier one keeps it. The editing
    // commands are gated because text fields use the same keys for their own text. New, Open,
    // Save, Save As and Close are not, so they still work while the user is typing.
    const std::vector<Binding> table = {
        {standard(QKeySequence::New), "_new_project", [this] { _projects->_new_project(); }, false},
        {standard(QKeySequence::Open), "_open_project_dialog", [this] { _projects->_open_project_dialog(); }, false},
        {standard(QKeySequence::Save), "_save_shortcut", [this] { _file_actions->_save_shortcut(); }, false},
        {standard(QKeySequence::SaveAs), "_save_as_project", [this] { _projects->_save_as_project(); }, false},
        {standard(QKeySequence::Undo), "undo", [e] { e->undo(); }, true},
        {standard(QKeySequence::Redo), "redo", [e] { e->redo(); }, true},
        {standard(QKeySequence::Close), "close_selected_nodes", [this] { _canvas->close_selected_nodes(); }, false},
        {standard(QKeySequence::Cut), "_on_edit_command(cut)", edit("cut"), true},
        {standard(QKeySequence::Copy), "_on_edit_command(copy)", edit("copy"), true},
        {standard(QKeySequence::Paste), "_on_edit_command(paste)", edit("paste"), true},
        {standard(QKeySequence::Delete), "_on_edit_command(delete)", edit("delete"), true},
        {standard(QKeySequence::SelectAll), "_on_edit_command(select_all)", edit("select_all"), true},
        {{QKeySequence(QStringLiteral("Backspace"))}, "_on_edit_command(delete)", edit("delete"), true},
    };
    std::map<QString, std::string> holders;
    for (const Binding& binding : table) {
        for (const QKeySequence& key : binding.keys) {
            const QString text = key.toString(QKeySequence::PortableText);
            if (text.isEmpty()) continue;
            // Two enabled shortcuts on the same sequence in one window are ambiguous to Qt, which
            // then does not emit `activated`, so the key would run neither command. Only the first
            // is therefore created. For example, if a platform's Delete list includes Backspace,
            // the Delete row registers "Backspace", and the last row finds it taken, logs a
            // warning and skips it.
            if (const auto held = holders.find(text); held != holders.end()) {
                _context.log("Shortcut " + text.toStdString() + " already bound to " + held->second +
                                 "; ignoring the duplicate.",
                             LOG_LEVEL_WARN);
                continue;
            }
            holders.emplace(text, binding.name);
            auto* shortcut = new QShortcut(key, this);
            // The shortcut fires while the editor's window is active, wherever in that window the
            // focus is. This reach is what makes the gate for text fields necessary.
            shortcut->setContext(Qt::WindowShortcut);
            connect(shortcut, &QShortcut::activated, this, guarded_call<>(_context, binding.name, binding.command));
            _shortcuts.push_back(shortcut);
            if (binding.gated) _gated_shortcuts.push_back(shortcut);
        }
    }
    // The signal covers the whole application, so focus moving into a field outside this editor
    // also closes the gate. Shortcuts start enabled, and the gate first acts on the next change of
    // focus.
    connect(qApp, &QApplication::focusChanged, this, &PellisarTool::_on_focus_changed_for_shortcuts);
}

void PellisarTool::_on_focus_changed_for_shortcuts(QWidget* /*old_widget*/, QWidget* now) {
    // The state is worked out from the newly focused widget alone, so no history has to be kept.
    // When a line edit takes the focus, Undo, Cut and Backspace are disabled and the keys go to
    // the field; when the focus moves on to the canvas, they are enabled again.
    const bool enabled = !is_text_field(now);
    for (QShortcut* shortcut : _gated_shortcuts) shortcut->setEnabled(enabled);
}

void PellisarTool::_finish_construction() {
    {
        // Setting the range and the level could make the toolbar emit `zoom_changed`, which would
        // run the zoom handler as if the user had moved the slider. The block ends with this
        // scope. The range goes first so that the level is set against the canvas's real limits.
        const QSignalBlocker blocker(_toolbar);
        _toolbar->set_zoom_range(_canvas->min_zoom_level, _canvas->max_zoom_level);
        _toolbar->set_zoom_silent(_canvas->zoom_level);
    }
    _toolbar->set_engine_available(_transport->engine().is_available());
    const Json stored = _context.get_setting(SETTING_MASTER_VOLUME, VOL_DEFAULT);
    // The setting may hold any JSON type. Integers and fractions both count as numbers, so 80 and
    // 80.0 give the same volume, while text or null falls back to the default. The volume is a
    // percentage and the engine takes a factor: 80 becomes a gain of 0.8.
    const double volume = stored.is_number() ? stored.get<double>() : double{VOL_DEFAULT};
    _transport->engine().set_master_gain(volume / 100.0);
    {
        // The gain has just been set from the same value, so the knob is moved with its signals
        // held back; otherwise the move could be taken for a change by the user.
        const QSignalBlocker blocker(_toolbar->vol_knob);
        _toolbar->vol_knob->setValue(volume);
    }
    _session->_update_title();
    _prefs->_refresh_time_display();
    // A zero delay runs this once control is back in the event loop, after the constructor has
    // finished. With the preferences as the receiver, Qt drops the call if they are deleted before
    // then.
    QTimer::singleShot(0, _prefs, guarded(_context, _prefs, &ViewPreferences::_sync_log_button, "_sync_log_button"));
}

void PellisarTool::on_load() {
    _prefs->_load_settings();
    _edits->_refresh_edit_actions();
    _report_audio_engine();
    _transport->_report_audio_output();
    _report_logo();
    _context.log(std::string(APP_SHORT_NAME) + " ready.");
    // If the setting has never been stored, the default of true applies and the check is on. It
    // also needs an address to ask; with an empty one the timer is not started.
    const bool check_on_launch = setting_truth(_context.get_setting(SETTING_CHECK_UPDATES_ON_LAUNCH, true));
    if (check_on_launch && !_addresses.update_check.isEmpty()) _launch_check_timer->start();
}

void PellisarTool::_report_audio_engine() {
    const AudioEngine& engine = _transport->engine();
    // A missing engine does not stop the editor from loading. It is reported in two lines, first
    // the engine's own reason and then a plain hint about packaged builds.
    if (engine.is_available()) return;
    _context.log(QStringLiteral("Audio playback unavailable: ") + engine.import_error(),
                 QString::fromLatin1(LOG_LEVEL_ERROR));
    _context.log(std::string("No audio device can be opened. On a packaged build this means the SDL2 library was "
                             "not bundled."),
                 LOG_LEVEL_ERROR);
}

void PellisarTool::_report_logo() {
    // A file that cannot be parsed is a warning, because a logo was supplied and will not show. A
    // missing file is only information. Any other status logs nothing.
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

void PellisarTool::_start_launch_check() {
    if (_shutting_down) return;
    _menu->check_for_updates(true);
}

HostedTool::UnloadEnd PellisarTool::on_unload() {
    // Closing goes from stopping to waiting to deleting. The flag goes up first so that callbacks
    // which test it hold back, then scans, the job and the update check are told to stop, which
    // keeps the wait below short. The records are cleared only after that wait.
    _shutting_down = true;
    _scans->cancel_all();
    _jobs->cancel_running();
    _launch_check_timer->stop();
    _menu->abort_update_check();
    _transport->shutdown();
    // A delayed save may still be pending. Its timer is stopped and the settings are written now,
    // so they are not lost and the timer cannot fire later in the teardown.
    _prefs->settings_save_timer()->stop();
    _prefs->_save_settings();
    // Windows still waiting to be built would only be deleted again, so their lane is emptied
    // before the wait. The rest of the queue is dropped by the full clear after it, before the
    // registry goes.
    _node_work->clear(TurnPacer::Lane::windows);
    _pools->wait_for_done(_unload_wait_ms);
    // A job can still count as running although its pool has finished, when its end has not been
    // handled yet. Only if the pool is really still busy after the wait does the runner give up on
    // it. A timeout of 0 asks for the state without waiting.
    if (_jobs->job_running() && !_pools->job()->waitForDone(0)) _jobs->stop_waiting();
    _node_work->clear();
    _registry->clear();
    _file_log->close();
    // Asks once more, without waiting, whether the pools are idle. The host is thereby told
    // whether threads outlived the wait instead of having to assume that they ended.
    return _pools->wait_for_done(0) ? UnloadEnd::settled : UnloadEnd::work_left_running;
}

void PellisarTool::confirm_unload(Callback on_ok, Callback on_cancel) {
    if (_jobs->job_running()) {
        // What the job ends with is not known yet; a question now could not name it.
        _refuse_close_during_job();
        // The refusal is answered at once, so the caller is not left waiting for a decision.
        // Either callback may be empty, hence the test. With no job running, both are handed to
        // the project flows, which ask about unsaved work.
        if (on_cancel) on_cancel();
        return;
    }
    _projects->_confirm_unsaved_then(std::move(on_ok), std::move(on_cancel));
}

void PellisarTool::close_requested_again() {
    // A repeated close request must not open a second question. One that is already open is
    // brought forward, and if there is neither a question nor a job, nothing happens here.
    if (_projects->_bring_unsaved_question_forward()) return;
    // The question was answered with Save All, whose saving job holds the answer.
    if (_jobs->job_running()) _refuse_close_during_job();
}

void PellisarTool::_refuse_close_during_job() {
    // Both callers check that a job is running before they come here, so the title in the message
    // names a real job. Keep that check in any new caller.
    const QString refusal =
        QStringLiteral("Not closing while %1 runs \u2014 wait for it to finish or press its Cancel.").arg(_jobs->job_title());
    _context.log(refusal);
    // The console may be hidden: the card the user looks at says it too.
    _jobs->show_note(refusal);
}

void PellisarTool::cancel_job_then(Callback then) {
    // With no job running, the callback runs before this method returns; otherwise it runs later,
    // from the timer. Callers must be ready for both.
    if (!_jobs->job_running()) {
        if (then) then();
        return;
    }
    _jobs->cancel_running();
    QElapsedTimer waited;
    waited.start();
    // Polling keeps the event loop turning, so the window stays alive while the job winds down.
    // The timer is a child of the editor: if the editor is destroyed first, the timer goes too and
    // `then` is not called.
    auto* poll = new QTimer(this);
    poll->setInterval(JOB_END_POLL_MS);
    // The clock is copied into the lambda after it was started, so the copy measures from the
    // first cancel and not from the first tick.
    connect(poll, &QTimer::timeout, this, [this, poll, waited, then = std::move(then)] {
        if (_jobs->job_running()) {
            _jobs->cancel_running();  // one started after the cancelled one ended, too
            // Past the limit the runner is told to stop waiting, but `then` still waits for a tick
            // that finds no job. Say the limit were 5000 ms and the tick 100 ms: ticks before 5000
            // ms only repeat the cancel, and later ones also call stop_waiting until the job is
            // gone.
            if (waited.elapsed() >= _unload_wait_ms) _jobs->stop_waiting();
            return;
        }
        // The timer is stopped before the callback runs, so an event loop started inside `then`
        // cannot bring another tick and call it twice. It is deleted later, not at once, because
        // this code is running inside its own signal and the lambda holding `then` belongs to that
        // connection.
        poll->stop();
        poll->deleteLater();
        if (then) then();
    });
    poll->start();
}

void PellisarTool::request_cancel() {
    // New jobs are refused before the current one is cancelled. In the other order, a follow-up
    // could start as the cancelled job ends and escape the cancel.
    _jobs->refuse_new_jobs();
    _jobs->cancel_running();
}

// The host receives the editor only as a HostedTool. A given parent owns it in the usual Qt way;
// without one, the caller has to delete it.
HostedTool* make_pellisar_tool(AppContext& context, QWidget* parent) { return new PellisarTool(context, parent); }

}  // namespace pellisar
