/*
 * Carries a node from request through loading to removal. Files, dropped selections and blank
 * documents all meet in _spawn_node_with, which shows an item and a registry record that has no
 * document yet and starts a loader; _on_load_finished later attaches the document or takes the
 * node away. Removals go through _remove_node, and its callers add what differs: the question, the
 * log line, the dirty mark, the Focus mode layout. Node ids tie the steps together: a handler
 * looks its node up again, because it may have gone while a load or a prompt was pending.
 */
#include "main/node_flows.h"

#include <QFileInfo>
#include <QGraphicsScene>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <algorithm>
#include <filesystem>

#include "app/app_context.h"
#include "app_constants/app_constants.h"
#include "app_constants/canvas_constants.h"
#include "app_constants/services_constants.h"
#include "canvas/canvas_placement.h"
#include "canvas/wave_canvas.h"
#include "helpers_app/guarded_slot.h"
#include "helpers_app/path_text.h"
#include "helpers_app/qt_file_dialogs.h"
#include "main/audio_saving.h"
#include "main/busy_guard.h"
#include "main/editor_constants.h"
#include "main/file_bar_sync.h"
#include "main/focus_mode.h"
#include "main/node_registry.h"
#include "main/project_session.h"
#include "main/recorder.h"
#include "main/scan_scheduler.h"
#include "main/transport.h"
#include "main/turn_pacer.h"
#include "main/view_hooks.h"
#include "nodes/derived_documents.h"
#include "nodes/open_document.h"
#include "nodes_ui/node_constants.h"
#include "nodes_ui/wave_node_item.h"
#include "overlay_ui/overlay_prompt.h"
#include "process_ui/declarations/new_audio_format.h"
#include "settings/settings_keys.h"
#include "waveform/waveform_item.h"

namespace pellisar {
namespace {

// The test is dot > 0, so a leading dot does not count as the start of an extension: "kick.v2.wav"
// gives "kick.v2", while ".wav" and "kick" come back whole.
QString stem_of(const std::string& name) {
    const QString text = QString::fromStdString(name);
    const int dot = text.lastIndexOf(QLatin1Char('.'));
    return dot > 0 ? text.left(dot) : text;
}

// A stereo 24-bit integer file reads "2 ch, 48000 Hz, 24-bit, 96000 frames (2.000 s)". The float
// mark has a placeholder of its own, which an integer format fills with nothing.
QString loaded_line(const WaveDocument& doc) {
    const WavFormat& fmt = doc.fmt();
    QString line = QStringLiteral("Loaded %1: %2 ch, %3 Hz, %4-bit%5, %6 frames (%7 s)")
                       .arg(printable_text(QString::fromStdString(doc.name())))
                       .arg(doc.channels())
                       .arg(doc.sample_rate())
                       .arg(fmt.bit_depth)
                       .arg(fmt.is_float ? QStringLiteral(" float") : QString())
                       .arg(doc.frames())
                       .arg(doc.duration_seconds(), 0, 'f', 3);
    if (!doc.loops().empty()) line += QStringLiteral(", %1 loop(s)").arg(doc.loops().size());
    return line;
}

// Values that are no object, lack the key or hold something other than a string all give the
// default label, so get<std::string>() runs only on a string and cannot throw a type error.
QString depth_label(const ProcessValues& values) {
    const auto found = values.is_object() ? values.find(NEW_AUDIO_KEY_DEPTH) : values.end();
    return found != values.end() && found->is_string() ? QString::fromStdString(found->get<std::string>())
                                                       : QString::fromLatin1(NEW_AUDIO_DEPTH_DEFAULT);
}

}  // namespace

NodeFlows::NodeFlows(Parts parts, QObject* parent) : QObject(parent), _parts(std::move(parts)) {}

void NodeFlows::_open_audio_dialog(std::optional<QPointF> scene_pos) {
    QString start = QString::fromStdString(_parts.context.get_setting(SETTING_LAST_OPEN_DIR, "").get<std::string>());
    if (start.isEmpty()) start = to_qstring(_parts.context.app_documents_dir);
    const QStringList chosen =
        choose_existing_paths(_parts.host.window(), QStringLiteral("Open Audio File"), start, QFileDialog::ExistingFiles,
                              {QString::fromLatin1(AUDIO_FILTER), QStringLiteral("All Files (*)")});
    // A cancelled dialog gives an empty list and changes nothing.
    if (chosen.isEmpty()) return;
    // Positions are handed out here, one per file in the chosen order, and not when a file opens,
    // so the cascade stays the same whichever turn each file opens in.
    NodeCascade cascade(scene_pos.value_or(_parts.canvas.last_click_pos()));
    for (const QString& path : chosen) _on_file_dropped(path, cascade.next());
}

// Files dropped or chosen together open a share per turn, in the order they came; a drop
// by hand opens in the turn it was made, as many of its windows in view as a turn paints.
void NodeFlows::_on_file_dropped(const QString& path, QPointF scene_pos) {
    // The call may run in a later turn, so it captures the path and position by value. The last
    // argument tells the pacer whether a node of the default size at this position would be in
    // view.
    _parts.node_work.run_or_post(TurnPacer::Lane::windows,
                                 guarded_call<>(_parts.context, "_on_file_dropped",
                                                [this, path, scene_pos] {
                                                    // Tested when the call runs, not when it is queued,
                                                    // because shutdown may begin while files wait.
                                                    if (!_parts.hooks.shutting_down()) _open_user_file(path, scene_pos);
                                                }),
                                 _parts.canvas.shows_in_view(QRectF(scene_pos, QSizeF(NODE_DEFAULT_W, NODE_DEFAULT_H))));
}

// The folder and the recent entry are recorded before the outcome is known, so they also stand for
// a file that is already open or that later fails to load.
void NodeFlows::_open_user_file(const QString& path, QPointF scene_pos) {
    _parts.session._remember_open_dir(path);
    _parts.session._add_recent_audio(path);
    _spawn_node(path, scene_pos);
}

// Returns the id of the node that already holds this path, or of a new node that is still loading;
// a valid id therefore does not mean there is a document. With allow_duplicate the lookup is
// skipped and the file gets another node.
int NodeFlows::_spawn_node(const QString& path, QPointF scene_pos, bool allow_duplicate) {
    if (!allow_duplicate) {
        if (const NodeRecord* held = _parts.registry._node_for_path(path)) {
            // The id is copied out first, so nothing below depends on the record pointer staying
            // valid while the activation runs its handlers.
            const int node_id = held->node_id;
            _parts.registry._activate_node(node_id);
            if (_parts.focus.focus_mode()) {
                _parts.focus._layout_focus();
            } else {
                _center_on_node(node_id);
            }
            _parts.context.log(file_name_text(path) + QStringLiteral(" is already open — activated its node."));
            _parts.scans._reopen_failed_scan(node_id);
            return node_id;
        }
    }
    const std::filesystem::path file = to_fs_path(path);
    // The loader captures only the path and the log function, nothing of this object, because it
    // runs on the load pool.
    return _spawn_node_with([file, log = _parts.file_log] { return open_document(file, log); },
                            QFileInfo(path).fileName(), path, scene_pos);
}

// Returns at once with the id of a node in its loading state. The load is started last: by then
// the item is in the scene and the record is registered, so _on_load_finished can find the node by
// its id.
int NodeFlows::_spawn_node_with(LoadBridge::Loader loader, const QString& label, const QString& path, QPointF scene_pos,
                                bool activate_on_load) {
    const int node_id = _parts.registry.next_node_id();
    // The label names the node in its title, the file bar and every log line about it.
    const QString shown = printable_text(label);
    // The scene takes ownership of the item in addItem below.
    auto* item =
        new WaveNodeItem(node_id, shown, _parts.node_signals, _parts.wave_signals, NODE_DEFAULT_W, NODE_DEFAULT_H);
    item->waveform()->set_snap_fn(_parts.hooks.make_snap_fn(node_id));
    {
        const ProjectSession::LoadingBracket bracket(_parts.session);
        _parts.canvas.scene()->addItem(item);
        item->setPos(scene_pos);
    }

    NodeRecord record;
    record.node_id = node_id;
    // The path is empty for a dropped selection and a blank document, which have no file behind
    // them.
    record.hold_file(path);
    record.label = shown;
    record.item = item;
    record.activate_on_load = activate_on_load;
    // The record is moved away here, so the steps below use the local id, label and position
    // instead.
    _parts.registry.add(std::move(record));
    emit file_bar_refresh_due();
    _parts.focus.take_new_node(node_id, scene_pos);
    _parts.context.log(QStringLiteral("Loading %1…").arg(shown));
    _parts.load_bridge.start(_parts.load_pool, node_id, std::move(loader));
    return node_id;
}

// A result can arrive after its node was closed or during shutdown; it is then dropped without a
// log line. A null document means the load failed.
void NodeFlows::_on_load_finished(int node_id, WaveDocumentPtr doc, const QString& error) {
    if (_parts.hooks.shutting_down()) return;
    NodeRecord* found = _parts.registry.find(node_id);
    if (!found) return;
    NodeRecord& record = *found;
    if (!doc) {
        // The first line makes the short message, and the whole text follows only when there is
        // more of it: "bad header" is logged once, "bad header" with a trace below it twice. An
        // empty error reads "unknown error".
        const QString first = error.section(QLatin1Char('\n'), 0, 0);
        _parts.context.log(QStringLiteral("Could not load %1: %2")
                               .arg(record.label, first.isEmpty() ? QStringLiteral("unknown error") : first),
                           QString::fromLatin1(LOG_LEVEL_ERROR));
        if (error.contains(QLatin1Char('\n'))) _parts.context.log(error, QString::fromLatin1(LOG_LEVEL_ERROR));
        // The removal takes the record out of the registry, so `record` must not be used after
        // this call.
        _remove_single_node(node_id);
        return;
    }
    // The record's shared pointer is set first, because the item is handed only a reference.
    record.doc = doc;
    record.item->set_document(*doc);
    _parts.hooks.listen_for_actions(*doc);
    _follow_edits_with_readout(node_id, *doc);
    // Stored state waiting for this node is taken and applied without a dirty mark here. A node
    // without any is something new in the project and marks it.
    if (const std::optional<nlohmann::ordered_json> stored = _parts.session.take_pending_restore(node_id)) {
        _parts.session._apply_node_restore(*doc, *stored, record.item);
    } else {
        _parts.session._mark_dirty();
    }
    if (doc->recovered_data_size()) {
        _parts.context.log(
            record.label + QStringLiteral(": the data chunk declared a size of 0 — a recorder that never finished "
                                          "writing the file. The length was taken from the file itself."),
            QString::fromLatin1(LOG_LEVEL_WARN));
    }
    _parts.scans._start_scan(node_id);
    _parts.canvas.notify_content_changed();
    emit edit_row_changed();
    _parts.context.log(loaded_line(*doc));
    // Activation comes last, so that what follows it finds the document with its restored cursor.
    // A loaded node becomes active when no other is, or when its creator asked for it, as dropped
    // selections and blank nodes do; otherwise the user's active node stays.
    if (!_parts.registry.active_node_id() || record.activate_on_load) _parts.registry._activate_node(node_id);
}

void NodeFlows::_on_node_activated(int node_id) {
    emit edit_row_changed();
    emit file_bar_changed();
    // A node still loading has no cursor or rate to show, so the readout falls back to the
    // transport's position.
    if (const WaveDocumentPtr doc = _parts.registry.document_of(node_id)) {
        _parts.transport.set_readout(doc->cursor(), doc->sample_rate());
    } else {
        emit time_display_changed();
    }
}

void NodeFlows::_center_on_node(int node_id) {
    if (WaveNodeItem* item = _parts.registry.item_of(node_id))
        _parts.canvas.centerOn(item->visible_face_scene_rect().center());
}

// The registry's `removed` takes the node's scans, pending restore and Focus mode state
// with it.
void NodeFlows::_remove_node(int node_id) {
    // Playback stops while the node and its document are still registered.
    if (_parts.transport.playing_node_id() == node_id) _parts.transport._transport_stop();
    if (!_parts.registry.contains(node_id)) return;
    // Read before the removal, after which the registry no longer holds the node to compare with.
    const bool was_active = _parts.registry.active_node_id() == node_id;
    _parts.registry.remove(node_id);
    if (was_active) _parts.transport.set_readout_frames(0);
    _parts.canvas.notify_content_changed();
    emit edit_row_changed();
    emit file_bar_changed();
}

void NodeFlows::_remove_single_node(int node_id) {
    _remove_node(node_id);
    _after_single_node_gone();
}

// Kept out of _remove_node, which _close_all_nodes calls in a loop, so a run of removals does not
// lay out Focus mode after each node.
void NodeFlows::_after_single_node_gone() {
    if (!_parts.focus.focus_mode()) return;
    if (_parts.registry.empty()) {
        _parts.focus.set_focus_mode(false);
    } else {
        _parts.focus._layout_focus();
    }
}

void NodeFlows::_close_node(int node_id) {
    if (!_parts.registry.contains(node_id)) return;
    // Asked before the recorder is touched, so a refused close leaves a running take as it is.
    if (_parts.busy.refuse_while_job_runs()) return;
    Recorder& recorder = _parts.transport.recorder();
    // The take ends before the dirty test below, so that edits it leaves in the document raise the
    // question. Cancelling the prompt does not resume it.
    if (recorder.recording_node_id() == node_id) recorder._end_take_as_stop();
    const WaveDocumentPtr doc = _parts.registry.document_of(node_id);
    // A node still loading has nothing to save and closes at once; its late result then finds no
    // record.
    if (!doc || !doc->dirty()) {
        _close_now(node_id);
        return;
    }
    auto* prompt = new OverlayPrompt(_parts.host.window(), _parts.hooks.blur_target());
    const std::vector<PromptButton> buttons = {
        {QStringLiteral("Cancel"), QStringLiteral("cancel"), QString::fromLatin1(OverlayPrompt::BUTTON_NEUTRAL)},
        {QStringLiteral("Discard"), QStringLiteral("discard"), QString::fromLatin1(OverlayPrompt::BUTTON_DESTRUCTIVE)},
        {QStringLiteral("Save"), QStringLiteral("save"), QString::fromLatin1(OverlayPrompt::BUTTON_PRIMARY)}};
    // The callback holds its own share of the document, so the dirty test after a save works even
    // if the node has gone meanwhile. Any role other than discard or save leaves the node open.
    prompt->show_prompt(
        QStringLiteral("Unsaved Edits"),
        QString::fromStdString(doc->name()) + QStringLiteral(" has unsaved edits. Save before closing?"), buttons,
        [this, node_id, doc](const QString& role) {
            if (role == QLatin1String("discard")) {
                _close_now(node_id);
            } else if (role == QLatin1String("save")) {
                _parts.saving._save_node(node_id);
                // Only a save that went through closes the node.
                if (_parts.registry.contains(node_id) && !doc->dirty()) _close_now(node_id);
            }
        });
}

void NodeFlows::_close_now(int node_id) {
    const NodeRecord* found = _parts.registry.find(node_id);
    if (!found) return;
    // Copied because the record is gone by the time the line is logged.
    const QString label = found->label;
    _remove_node(node_id);
    // Marked here and not in _remove_node, so a node removed after a failed load does not mark the
    // project through this path.
    _parts.session._mark_dirty();
    _after_single_node_gone();
    _parts.context.log(QStringLiteral("Closed ") + label);
}

void NodeFlows::_close_active_node() {
    if (const std::optional<int> active = _parts.registry.active_node_id()) _close_node(*active);
}

// Asks nothing about unsaved edits and marks nothing dirty; a caller that needs either must see to
// it first.
void NodeFlows::_close_all_nodes() {
    // Files and project nodes still waiting for their windows go with the rest.
    _parts.node_work.clear(TurnPacer::Lane::windows);
    // The ids are collected first, because removing a node while walking the registry's map would
    // invalidate the iteration.
    std::vector<int> ids;
    for (const auto& [node_id, record] : _parts.registry.nodes()) ids.push_back(node_id);
    {
        // Each _remove_node emits file_bar_changed; the hold spans the whole loop and ends before
        // the one emitted below.
        const FileBarSync::Hold hold(_parts.file_bars);
        for (int node_id : ids) _remove_node(node_id);
        _parts.registry.clear_active();
    }
    emit file_bar_changed();
}

void NodeFlows::_set_node_time_mode(int node_id, const QString& mode) {
    WaveNodeItem* item = _parts.registry.item_of(node_id);
    if (!item) return;
    // Any mode other than samples becomes the hours-minutes-seconds one, so an unknown string
    // never reaches the item.
    item->set_time_mode(mode == QLatin1String(TIME_MODE_SAMPLES) ? mode : QString::fromLatin1(TIME_MODE_HMS));
    item->relayout();
    // A node still loading may have a stored mode waiting, which would replace this choice when
    // the load ends.
    _parts.session.drop_pending_time_mode(node_id);
    _parts.session._mark_dirty();
    const char* label = "time";
    for (const auto& entry : TIME_MODE_LABELS) {
        if (item->time_mode() == QLatin1String(entry.mode)) label = entry.label;
    }
    _parts.context.log(
        QStringLiteral("%1: readout showing %2.").arg(_parts.registry.find(node_id)->label, QString(label).toLower()));
}

void NodeFlows::_fit_node_width(int node_id) {
    if (const WaveDocumentPtr doc = _parts.registry.document_of(node_id)) doc->view_all();
}

void NodeFlows::_on_wave_selection_changed(int node_id, qint64 start, qint64 /*end*/) {
    if (!_parts.registry.contains(node_id)) return;
    // Activating moves the readout to the node's cursor, so the selection's start is shown
    // afterwards; in the other order it would be overwritten.
    if (_parts.registry.active_node_id() != node_id) _parts.registry._activate_node(node_id);
    emit edit_row_changed();
    _show_readout_of(node_id, start);
}

void NodeFlows::_on_wave_cursor_moved(int node_id, qint64 frame) {
    if (!_parts.registry.contains(node_id)) return;
    if (_parts.registry.active_node_id() != node_id) _parts.registry._activate_node(node_id);
    _show_readout_of(node_id, frame);
}

// An edit, an undo or a redo may move the cursor and change the rate (Convert) without
// the waveform saying so: the readout would keep a frame of the old rate. A step sends
// its content and format first and its cursor last (only when it moved), so the last of
// its events leaves the readout at the cursor and rate the step ends with. The document
// may outlive this object (a job holds it), so the listener holds this weakly and the
// document only by address.
void NodeFlows::_follow_edits_with_readout(int node_id, WaveDocument& doc) {
    QPointer<NodeFlows> flows(this);
    // A shared pointer here would make the document own itself through its listener, and it would
    // never be freed.
    const WaveDocument* followed = &doc;
    doc.add_listener([flows, node_id, followed](std::string_view event, const EventValues&) {
        if (flows && (event == EV_DATA || event == EV_CURSOR)) flows->_show_cursor_after_change(node_id, followed);
    });
}

// While something plays, the tick owns the readout (an edit of the playing document has
// stopped it before this runs).
void NodeFlows::_show_cursor_after_change(int node_id, const WaveDocument* doc) {
    if (_parts.transport.playing_node_id() || _parts.registry.active_node_id() != node_id) return;
    const WaveDocumentPtr shown = _parts.registry.document_of(node_id);
    // After a re-open in place the node holds another document, and a late event of the old one
    // must not move the readout. A null document differs from the address too and returns here.
    if (shown.get() != doc) return;
    _parts.transport.set_readout(shown->cursor(), shown->sample_rate());
}

// The readout at `frame` of the node's document (at the rate it had while the node loads).
void NodeFlows::_show_readout_of(int node_id, int64_t frame) {
    if (const WaveDocumentPtr doc = _parts.registry.document_of(node_id)) {
        _parts.transport.set_readout(frame, doc->sample_rate());
    } else {
        _parts.transport.set_readout_frames(frame);
    }
}

std::optional<int> NodeFlows::_on_selection_dropped(int source_node_id, qint64 start, qint64 end, QPointF scene_pos) {
    const WaveDocumentPtr source = _parts.registry.document_of(source_node_id);
    if (!source) return std::nullopt;
    // The range is half-open and clamped to the source. With 1000 frames, -20 to 1200 becomes 0 to
    // 1000, while 1100 to 1200 becomes 1100 to 1000 and is refused as empty.
    const int64_t a = std::max<int64_t>(0, start);
    const int64_t b = std::min<int64_t>(source->frames(), end);
    if (b <= a) {
        _parts.context.log(std::string("Drag a selection first."));
        return std::nullopt;
    }
    const QString name = stem_of(source->name()) + QString::fromUtf8(SELECTION_NODE_SUFFIX);
    // Cutting segments copies no audio, so the new document is built here from the
    // source as it is now and the load only hands it over.
    WaveDocumentPtr made = document_from_selection(*source, a, b, name.toStdString());
    // Even a finished document goes through the load pool, so it is attached, scanned and
    // activated by the same steps as a file.
    const int node_id = _spawn_node_with([made] { return made; }, name, QString(), scene_pos, true);
    _parts.context.log(QStringLiteral("New node from %1 [%2–%3] (%4 frames)")
                           .arg(printable_text(QString::fromStdString(source->name())))
                           .arg(a)
                           .arg(b)
                           .arg(b - a));
    return node_id;
}

void NodeFlows::_create_blank_node(const ProcessValues& values, QPointF scene_pos) {
    const NewAudioFormat format = new_audio_format(values);
    const QString name = _parts.registry._next_untitled_name();
    const std::string untitled = name.toStdString();
    // Only the format and the name are captured, both by value, because the document is built
    // later on the pool.
    _spawn_node_with(
        [format, untitled] {
            return blank_document(format.sample_rate, format.channels, format.bit_depth, format.is_float, untitled);
        },
        name, QString(), scene_pos, /*activate_on_load=*/true);
    // The depth text comes from the values, since the format keeps bit depth and float apart. Any
    // channel count but one reads "stereo".
    _parts.context.log(QStringLiteral("New audio file '%1': %2 Hz, %3, %4.")
                           .arg(name)
                           .arg(format.sample_rate)
                           .arg(format.channels == 1 ? QStringLiteral("mono") : QStringLiteral("stereo"))
                           .arg(depth_label(values)));
}

}  // namespace pellisar
