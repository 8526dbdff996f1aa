#pragma once
// The node flows: opening files into nodes shown at once in their loading state (the
// Open Audio dialog, drops, a file already open activated instead), loads on the shared
// pool and their ends, what follows an activation, the per-node time mode and fit, the
// waveform's selection and cursor and every edit's cursor reaching the readout (at the
// rate the document has after the edit), a selection made into a node of its own, the
// blank node behind New Audio File, and removing and closing nodes (with the question for
// a node with unsaved edits). The records themselves are the registry's; this owns no
// state of its own.
//
// Signals: `edit_row_changed` and `file_bar_changed` when the edit row or the file bar
// no longer shows what is open, `file_bar_refresh_due` when a node was added (one
// refresh is made once control is back in the event loop), and `time_display_changed`
// when the readout should show the transport's position again.
// GUI thread only.

#include <QObject>
#include <QPointF>
#include <QString>

#include <optional>

#include "common/log_fn.h"
#include "main/load_bridge.h"
#include "nodes/plan_support/plan_types.h"
#include "nodes/wave_document.h"

class QThreadPool;
class QWidget;

namespace pellisar {

class AppContext;
class AudioSaving;
class BusyGuard;
class FileBarSync;
class FocusMode;
class NodeRegistry;
class NodeSignals;
class ProjectSession;
class ScanScheduler;
class Transport;
class TurnPacer;
class WaveCanvas;
class WaveformSignals;
struct ViewHooks;

class NodeFlows : public QObject {
    Q_OBJECT

public:
    // What the flows work on, all owned by the editor and living as long as this.
    struct Parts {
        AppContext& context;
        QWidget& host;  // its window parents the dialogs and the prompts
        NodeRegistry& registry;
        ProjectSession& session;
        ScanScheduler& scans;
        FocusMode& focus;
        Transport& transport;
        WaveCanvas& canvas;
        FileBarSync& file_bars;
        LoadBridge& load_bridge;
        QThreadPool* load_pool;
        TurnPacer& node_work;
        NodeSignals& node_signals;
        WaveformSignals* wave_signals;
        const BusyGuard& busy;
        AudioSaving& saving;
        LogFn file_log;  // what the opened documents' file stores report to
        const ViewHooks& hooks;
    };

    explicit NodeFlows(Parts parts, QObject* parent = nullptr);

    // The Open Audio dialog; the files chosen cascade from `scene_pos` (the canvas's last
    // click by default).
    void _open_audio_dialog(std::optional<QPointF> scene_pos = std::nullopt);
    // A user open of one file: in this turn, or behind the files still waiting to open.
    void _on_file_dropped(const QString& path, QPointF scene_pos);
    int _spawn_node(const QString& path, QPointF scene_pos, bool allow_duplicate = false);
    int _spawn_node_with(LoadBridge::Loader loader, const QString& label, const QString& path, QPointF scene_pos,
                         bool activate_on_load = false);
    // A load's end: the document attached to its node (also a document re-opened in
    // place, from the command host), or the node removed with the failure logged.
    void _on_load_finished(int node_id, WaveDocumentPtr doc, const QString& error);
    // What follows a node's activation in the registry: the edit row, the file bar and
    // the readout at the node's cursor.
    void _on_node_activated(int node_id);
    void _center_on_node(int node_id);
    void _remove_node(int node_id);
    // One node gone on its own, without a question (its load or its re-open from disk
    // failed): removed, and in Focus mode the view shows another node, or the mode ends
    // with the last one.
    void _remove_single_node(int node_id);
    void _close_node(int node_id);
    void _close_active_node();
    void _close_all_nodes();
    void _set_node_time_mode(int node_id, const QString& mode);
    void _fit_node_width(int node_id);
    void _on_wave_selection_changed(int node_id, qint64 start, qint64 end);
    void _on_wave_cursor_moved(int node_id, qint64 frame);
    std::optional<int> _on_selection_dropped(int source_node_id, qint64 start, qint64 end, QPointF scene_pos);
    // A new untitled zero-frame node in the format the New Audio File values choose.
    void _create_blank_node(const ProcessValues& values, QPointF scene_pos);

signals:
    void edit_row_changed();
    void file_bar_changed();
    void file_bar_refresh_due();
    void time_display_changed();

private:
    // The folder and the recent list remembered, then the file opened or its node activated.
    void _open_user_file(const QString& path, QPointF scene_pos);
    void _after_single_node_gone();
    void _close_now(int node_id);
    void _show_readout_of(int node_id, int64_t frame);
    // Whenever the node's document changes its content, format or cursor (every edit,
    // undo and redo): the readout shows its cursor at the rate it now has, when the node
    // is the active one and nothing plays.
    void _follow_edits_with_readout(int node_id, WaveDocument& doc);
    void _show_cursor_after_change(int node_id, const WaveDocument* doc);

    Parts _parts;
};

}  // namespace pellisar
