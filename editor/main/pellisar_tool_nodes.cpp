// The node registry: opening files into nodes shown at once in their loading state,
// loads on the shared pool, activation, the per-node time mode, selections made into
// nodes, and removing and closing nodes.
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGraphicsScene>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "app/app_context.h"
#include "app_constants/app_constants.h"
#include "app_constants/node_constants.h"
#include "app_constants/services_constants.h"
#include "canvas/focus_view.h"
#include "canvas/wave_canvas.h"
#include "helpers_app/path_text.h"
#include "helpers_app/recent_list.h"
#include "main/busy_guard.h"
#include "main/modal_job_runner.h"
#include "main/pellisar_tool.h"
#include "nodes/derived_documents.h"
#include "nodes/open_document.h"
#include "nodes_ui/wave_node_item.h"
#include "overlay_ui/overlay_prompt.h"
#include "waveform/waveform_item.h"

namespace pellisar {
namespace {

// Gives each opened file or dropped selection a node, and looks after that node until it is
// closed. A node enters the map and the scene before it has a document: its loader is started
// through the load bridge, and _on_load_finished later attaches the document or removes the node.
// Code here therefore finds nodes by id and allows for a record that is gone or whose document is
// still null. Closing goes from the question in _close_node through _close_now to _remove_node,
// which the failed load and Close All also use. The active node id, the transport's frame and
// rate, the edit row and the file bar have to follow these changes together.
constexpr char IN_PROGRESS_LINE[] = "An operation is in progress — wait for it to finish.";

QString file_name_of(const QString& path) { return QFileInfo(path).fileName(); }

QString stem_of(const std::string& name) {
    const QString text = QString::fromStdString(name);
    const int dot = text.lastIndexOf(QLatin1Char('.'));
    // Testing for more than 0 keeps a name whose only dot comes first: "take.1.wav" gives
    // "take.1", while ".wav" and "take" come back whole.
    return dot > 0 ? text.left(dot) : text;
}

QString loaded_line(const WaveDocument& doc) {
    const WavFormat& fmt = doc.fmt();
    QString line = QStringLiteral("Loaded %1: %2 ch, %3 Hz, %4-bit%5, %6 frames (%7 s)")
                       .arg(QString::fromStdString(doc.name()))
                       .arg(doc.channels())
                       .arg(doc.sample_rate())
                       .arg(fmt.bit_depth)
                       .arg(fmt.is_float ? QStringLiteral(" float") : QString())
                       .arg(doc.frames())
                       .arg(doc.duration_seconds(), 0, 'f', 3);
    // Built as a string of its own, so its %1 starts a fresh numbering after the markers of the
    // main line were filled.
    if (!doc.loops().empty()) line += QStringLiteral(", %1 loop(s)").arg(doc.loops().size());
    return line;
}

}  // namespace

// Null for an id that has no record, so callers test the result before using it.
WaveNodeItem* PellisarTool::_item_of(int node_id) const {
    const auto found = _nodes.find(node_id);
    return found == _nodes.end() ? nullptr : found->second.item;
}

// Answers false as long as there is no job runner.
bool PellisarTool::_job_running() const { return _jobs && _jobs->job_running(); }

bool PellisarTool::_block_if_busy(int node_id, const QString& what) const {
    return _busy_guard->block_if_busy(node_id, what);
}

// True means refused and already logged, so the caller just returns.
bool PellisarTool::_refuse_while_job_runs() {
    if (!_job_running()) return false;
    _context.log(std::string(IN_PROGRESS_LINE));
    return true;
}

void PellisarTool::_open_audio_dialog(std::optional<QPointF> scene_pos) {
    QString start = QString::fromStdString(_context.get_setting("last_open_dir", "").get<std::string>());
    if (start.isEmpty()) start = to_qstring(_context.app_documents_dir);
    QFileDialog dialog(window(), QStringLiteral("Open Audio File"), start);
    dialog.setFileMode(QFileDialog::ExistingFiles);
    dialog.setNameFilters({QString::fromLatin1(AUDIO_FILTER), QStringLiteral("All Files (*)")});
    if (dialog.exec() != QDialog::Accepted) return;
    const QStringList chosen = dialog.selectedFiles();
    if (chosen.isEmpty()) return;
    // Read after the dialog has closed. A position handed in takes precedence over the canvas's
    // last click.
    const QPointF base = scene_pos.value_or(_canvas->_last_click_pos);
    for (int i = 0; i < chosen.size(); ++i) {
        // Several files step down and to the right by the same amount: the first lands exactly on
        // the base, the third at twice NODE_DROP_CASCADE_PX on both axes, so no window fully
        // covers another.
        const double offset = NODE_DROP_CASCADE_PX * i;
        _on_file_dropped(chosen[i], base + QPointF(offset, offset));
    }
}

// The folder and the recent list are updated before the load starts, so a file that turns out to
// be unreadable, or is already open, is still recorded in both.
void PellisarTool::_on_file_dropped(const QString& path, QPointF scene_pos) {
    _remember_open_dir(path);
    _add_recent_audio(path);
    _spawn_node(path, scene_pos);
}

void PellisarTool::_remember_open_dir(const QString& path) {
    const QString folder = QFileInfo(path).path();
    // QFileInfo gives "." as the folder of a bare file name. Storing that would replace a useful
    // folder with one that depends on the working directory.
    if (!folder.isEmpty() && folder != QLatin1String(".")) _context.set_setting("last_open_dir", folder.toStdString());
}

void PellisarTool::_add_recent_audio(const QString& path) {
    _recent_audio = add_recent(_recent_audio, path.toStdString());
    _context.set_setting("recent_audio", nlohmann::ordered_json(_recent_audio));
}

// Compares resolved paths, so two spellings of one file can match. A path that does not resolve is
// compared as given, and records without a resolved path are skipped. The pointer leads into the
// node map and must not be kept past the removal of that node.
const NodeRecord* PellisarTool::_node_for_path(const QString& path) const {
    QString wanted = resolved_file_path(path);
    if (wanted.isEmpty()) wanted = path;
    for (const auto& [node_id, record] : _nodes) {
        if (!record.resolved_path.isEmpty() && record.resolved_path == wanted) return &record;
    }
    return nullptr;
}

// Returns the id of the node that now stands for the file, which may be an existing one; scene_pos
// is then ignored. With allow_duplicate the search is skipped and a second node on the same file
// is made.
int PellisarTool::_spawn_node(const QString& path, QPointF scene_pos, bool allow_duplicate) {
    if (!allow_duplicate) {
        if (const NodeRecord* held = _node_for_path(path)) {
            const int node_id = held->node_id;
            _activate_node(node_id);
            // In Focus mode the canvas is hidden, so the focus view is laid out anew instead of
            // the canvas being scrolled.
            if (_focus_mode) {
                _layout_focus();
            } else {
                _center_on_node(node_id);
            }
            _context.log(file_name_of(path) + QStringLiteral(" is already open — activated its node."));
            _reopen_failed_scan(node_id);
            return node_id;
        }
    }
    const std::filesystem::path file = to_fs_path(path);
    // The loader holds its own copy of the path because it runs after this call has returned.
    return _spawn_node_with([file] { return open_document(file); }, file_name_of(path), path, scene_pos);
}

int PellisarTool::_spawn_node_with(LoadBridge::Loader loader, const QString& label, const QString& path,
                                   QPointF scene_pos, bool activate_on_load) {
    // The id ties the later load result to its record. A result whose node has been removed
    // meanwhile finds nothing and is dropped.
    const int node_id = ++_node_counter;
    auto* item = new WaveNodeItem(node_id, label, *_node_signals, _wave_signals, NODE_DEFAULT_W, NODE_DEFAULT_H);
    item->waveform->set_snap_fn(_make_snap_fn(node_id));
    // The earlier value is put back instead of false, so a caller that had already raised the flag
    // still has it raised afterwards.
    const bool was_loading = _is_loading;
    _is_loading = true;
    _canvas->scene()->addItem(item);
    item->setPos(scene_pos);
    _is_loading = was_loading;

    NodeRecord record;
    record.node_id = node_id;
    record.hold_file(path);
    record.label = label;
    record.item = item;
    record.activate_on_load = activate_on_load;
    // The record has to be in the map before the load starts, since _on_load_finished ignores ids
    // it cannot find.
    _nodes.emplace(node_id, std::move(record));
    _schedule_file_bar_refresh();
    // In Focus mode the node becomes active at once, still without a document; on the canvas that
    // waits for the end of the load.
    if (_focus_mode) {
        // Where the window goes back to, and what a project stores, when the mode ends.
        _canvas_geometry[node_id] = NodeGeometry{scene_pos, NODE_DEFAULT_W, NODE_DEFAULT_H};
        _activate_node(node_id);
        _layout_focus();
    }
    _context.log(QStringLiteral("Loading %1…").arg(label));
    _load_bridge->start(_pools.load, node_id, std::move(loader));
    return node_id;
}

void PellisarTool::_set_noise_profile(int node_id, std::shared_ptr<const Block> profile) {
    const auto found = _nodes.find(node_id);
    if (found == _nodes.end()) return;
    // The frame count is read before the next line moves the pointer away; swapped, it would be 0
    // for any profile. A null profile clears both fields.
    found->second.noise_profile_frames = profile ? profile->frames() : 0;
    found->second.noise_profile = std::move(profile);
}

// Results that arrive during shutdown or for a removed node are dropped. A null document means
// failure: the error is logged and the node goes. Otherwise the document is attached first,
// because the restore, the scan and the activation that follow work on it.
void PellisarTool::_on_load_finished(int node_id, WaveDocumentPtr doc, const QString& error) {
    if (_shutting_down) return;
    const auto found = _nodes.find(node_id);
    if (found == _nodes.end()) return;
    NodeRecord& record = found->second;
    if (!doc) {
        // The first line makes the short message and a longer error is then logged in full: "bad
        // header\ndetails" gives "Could not load kick.wav: bad header", then both lines.
        const QString first = error.section(QLatin1Char('\n'), 0, 0);
        _context.log(QStringLiteral("Could not load %1: %2")
                         .arg(record.label, first.isEmpty() ? QStringLiteral("unknown error") : first),
                     QString::fromLatin1(LOG_LEVEL_ERROR));
        if (error.contains(QLatin1Char('\n'))) _context.log(error, QString::fromLatin1(LOG_LEVEL_ERROR));
        // The record reference is dead after this call, so the label was used above it.
        _remove_node(node_id);
        _after_single_node_gone();
        return;
    }
    record.doc = doc;
    record.item->set_document(*doc);
    _listen_for_actions(*doc);
    if (const auto restore = _pending_restore.find(node_id); restore != _pending_restore.end()) {
        // Moved out before the erase, which would destroy it. A node with stored state is being
        // put back as it was, so only the other branch marks the project as changed.
        const nlohmann::ordered_json stored = std::move(restore->second);
        _pending_restore.erase(restore);
        _apply_node_restore(*doc, stored, record.item);
    } else {
        _mark_dirty();
    }
    if (doc->recovered_data_size()) {
        _context.log(record.label +
                         QStringLiteral(": the data chunk declared a size of 0 — a recorder that never finished "
                                        "writing the file. The length was taken from the file itself."),
                     QString::fromLatin1(LOG_LEVEL_WARN));
    }
    _start_scan(node_id);
    _canvas->notify_content_changed();
    _refresh_edit_actions();
    _context.log(loaded_line(*doc));
    // A finished load does not take activation from the node in use unless that was asked for.
    // When several files load with nothing active, the first to finish becomes active, whatever
    // their order in the dialog.
    if (!_active_node_id || record.activate_on_load) _activate_node(node_id);
}

void PellisarTool::_activate_node(int node_id) {
    const auto found = _nodes.find(node_id);
    if (found == _nodes.end()) return;
    // Every window is lowered first, so exactly one ends up raised.
    for (auto& [id, record] : _nodes) record.item->setZValue(Z_NODE);
    found->second.item->setZValue(Z_NODE_ACTIVE);
    // Set ahead of the refreshes, which read the active node.
    _active_node_id = node_id;
    _refresh_edit_actions();
    _refresh_file_bar();
    // A node still loading has no rate or cursor to offer, so the transport keeps its former
    // values until the node is activated with a document.
    if (const WaveDocumentPtr& doc = found->second.doc) {
        _transport_sr = doc->sample_rate();
        _transport_frames = doc->cursor();
    }
    _refresh_time_display();
}

// Null when no node is active and also while the active one is still loading.
WaveDocumentPtr PellisarTool::active_document() const {
    if (!_active_node_id) return nullptr;
    const auto found = _nodes.find(*_active_node_id);
    return found == _nodes.end() ? nullptr : found->second.doc;
}

void PellisarTool::_center_on_node(int node_id) {
    if (WaveNodeItem* item = _item_of(node_id)) _canvas->centerOn(item->visible_face_scene_rect().center());
}

// Taken out of its scene first: a window deleted while still in a scene leaves that
// scene's tab-focus chain pointing at its footer proxies once it has moved between the
// canvas and the focus view, and the next window added there reads freed memory.
void PellisarTool::_delete_node_window(WaveNodeItem* item) {
    if (!item) return;
    if (QGraphicsScene* scene = item->scene()) scene->removeItem(item);
    delete item;
}

// Neither asks about unsaved edits nor marks the project as changed nor lays out Focus mode again;
// those belong to the callers. The scan and the playback are ended first, while the record and its
// document still exist.
void PellisarTool::_remove_node(int node_id) {
    _cancel_scan(node_id);
    if (_playing_node_id == node_id) _transport_stop();
    const auto found = _nodes.find(node_id);
    if (found == _nodes.end()) return;
    // The window listens to its document until it dies, so it goes first.
    _delete_node_window(found->second.item);
    _nodes.erase(found);
    _pending_restore.erase(node_id);
    _stale_scan_reports.erase(node_id);
    if (_focused_node_id == node_id) _focused_node_id.reset();
    // No other node is made active in its place, and the readout goes back to frame 0.
    if (_active_node_id == node_id) {
        _active_node_id.reset();
        _transport_frames = 0;
        _refresh_time_display();
    }
    _canvas->notify_content_changed();
    _refresh_edit_actions();
    _refresh_file_bar();
}

// Called after the removal, because it tests whether any node is left: the last one gone ends
// Focus mode, otherwise the remaining ones are laid out again.
void PellisarTool::_after_single_node_gone() {
    if (!_focus_mode) return;
    if (_nodes.empty()) {
        set_focus_mode(false);
    } else {
        _layout_focus();
    }
}

void PellisarTool::_close_node(int node_id) {
    const auto found = _nodes.find(node_id);
    if (found == _nodes.end()) return;
    if (_refuse_while_job_runs()) return;
    // The take is ended before the document is tested for unsaved edits, so the test sees the
    // state the take left behind.
    if (_rec_node_id == node_id) _end_take_as_stop();
    const WaveDocumentPtr doc = found->second.doc;
    // A node still loading has nothing to save and closes at once; its load result is dropped when
    // it arrives.
    if (!doc || !doc->dirty()) {
        _close_now(node_id);
        return;
    }
    auto* prompt = new OverlayPrompt(window(), _blur_target());
    const std::vector<PromptButton> buttons = {
        {QStringLiteral("Cancel"), QStringLiteral("cancel"), QString::fromLatin1(OverlayPrompt::BUTTON_NEUTRAL)},
        {QStringLiteral("Discard"), QStringLiteral("discard"), QString::fromLatin1(OverlayPrompt::BUTTON_DESTRUCTIVE)},
        {QStringLiteral("Save"), QStringLiteral("save"), QString::fromLatin1(OverlayPrompt::BUTTON_PRIMARY)}};
    // The answer comes later, so the callback holds the document itself and looks the node up
    // again by id. Cancel matches neither branch and leaves everything as it is.
    prompt->show_prompt(QStringLiteral("Unsaved Edits"),
                        QString::fromStdString(doc->name()) + QStringLiteral(" has unsaved edits. Save before closing?"),
                        buttons, [this, node_id, doc](const QString& role) {
                            if (role == QLatin1String("discard")) {
                                _close_now(node_id);
                            } else if (role == QLatin1String("save")) {
                                _save_node(node_id);
                                // Only a save that went through closes the node.
                                if (_nodes.count(node_id) && !doc->dirty()) _close_now(node_id);
                            }
                        });
}

void PellisarTool::_close_now(int node_id) {
    const auto found = _nodes.find(node_id);
    if (found == _nodes.end()) return;
    // Copied because the removal destroys the record, and the log line still needs the label.
    const QString label = found->second.label;
    _remove_node(node_id);
    _mark_dirty();
    _canvas_geometry.erase(node_id);
    _after_single_node_gone();
    _context.log(QStringLiteral("Closed ") + label);
}

void PellisarTool::_close_active_node() {
    if (_active_node_id) _close_node(*_active_node_id);
}

void PellisarTool::_close_all_nodes() {
    // The ids are collected first, since _remove_node erases from the map and would invalidate a
    // loop running over it. Nothing is asked here: the File menu's Close All puts its question
    // before calling this.
    std::vector<int> ids;
    for (const auto& [node_id, record] : _nodes) ids.push_back(node_id);
    for (int node_id : ids) _remove_node(node_id);
    _active_node_id.reset();
    _focused_node_id.reset();
    _refresh_file_bar();
}

void PellisarTool::_set_node_time_mode(int node_id, const QString& mode) {
    WaveNodeItem* item = _item_of(node_id);
    if (!item) return;
    // Any mode other than samples falls back to TIME_MODE_HMS, so an unknown text cannot reach the
    // window.
    item->set_time_mode(mode == QLatin1String(TIME_MODE_SAMPLES) ? mode : QString::fromLatin1(TIME_MODE_HMS));
    item->_layout_child();
    _mark_dirty();
    const char* label = "time";
    for (const auto& entry : TIME_MODE_LABELS) {
        if (item->time_mode == QLatin1String(entry.mode)) label = entry.label;
    }
    _context.log(QStringLiteral("%1: readout showing %2.").arg(_nodes.at(node_id).label, QString(label).toLower()));
}

void PellisarTool::_fit_node_width(int node_id) {
    const auto found = _nodes.find(node_id);
    // Without a document there is no view to widen, so a loading node is left alone.
    if (found == _nodes.end() || !found->second.doc) return;
    found->second.doc->view_all();
}

void PellisarTool::_on_wave_selection_changed(int node_id, qint64 start, qint64 /*end*/) {
    const auto found = _nodes.find(node_id);
    if (found == _nodes.end()) return;
    // Activation comes first because it sets the transport to the document's cursor. With the
    // cursor at 0 and a selection from 4800 to 9600, the readout would stay at 0 if the start were
    // written before it.
    if (_active_node_id != node_id) _activate_node(node_id);
    _refresh_edit_actions();
    _transport_frames = start;
    if (found->second.doc) _transport_sr = found->second.doc->sample_rate();
    _refresh_time_display();
}

void PellisarTool::_on_wave_cursor_moved(int node_id, qint64 frame) {
    const auto found = _nodes.find(node_id);
    if (found == _nodes.end()) return;
    if (_active_node_id != node_id) _activate_node(node_id);
    // Written after the activation for the same reason as in the selection handler: the frame from
    // the signal has to win.
    _transport_frames = frame;
    if (found->second.doc) _transport_sr = found->second.doc->sample_rate();
    _refresh_time_display();
}

std::optional<int> PellisarTool::_on_selection_dropped(int source_node_id, qint64 start, qint64 end,
                                                       QPointF scene_pos) {
    const auto found = _nodes.find(source_node_id);
    if (found == _nodes.end() || !found->second.doc) return std::nullopt;
    const WaveDocumentPtr source = found->second.doc;
    // The range is cut to the source: of 1000 frames, -50 to 1200 becomes 0 to 1000. A range
    // wholly past the end, such as 1200 to 1500, gives 1200 and 1000 and is refused below, as is
    // an empty or reversed one.
    const int64_t a = std::max<int64_t>(0, start);
    const int64_t b = std::min<int64_t>(source->frames(), end);
    if (b <= a) {
        _context.log(std::string("Drag a selection first."));
        return std::nullopt;
    }
    const QString name = stem_of(source->name()) + QString::fromUtf8(SELECTION_NODE_SUFFIX);
    // Cutting segments copies no audio, so the new document is built here from the
    // source as it is now and the load only hands it over.
    WaveDocumentPtr made = document_from_selection(*source, a, b, name.toStdString());
    // The empty path marks a node with no file behind it, and true makes it active once loaded.
    // Building the document beforehand means later edits to the source during the load do not
    // change which range was taken.
    const int node_id = _spawn_node_with([made] { return made; }, name, QString(), scene_pos, true);
    _context.log(QStringLiteral("New node from %1 [%2–%3] (%4 frames)")
                     .arg(QString::fromStdString(source->name()))
                     .arg(a)
                     .arg(b)
                     .arg(b - a));
    return node_id;
}

void PellisarTool::_on_project_dropped(const QString& path) {
    // The project is opened only from the continuation, so declining the question leaves the
    // current nodes in place. The path is copied because the answer may come after this call has
    // returned.
    _confirm_unsaved_then([this, path] { _open_project(path); }, {});
}

}  // namespace pellisar
