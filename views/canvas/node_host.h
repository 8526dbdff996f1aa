#pragma once
// What a graphics view needs to host node windows: the node window under a point, the
// right-click menus, Space and Escape, and drops of files and dragged selections with
// their drop preview. The canvas and the focus view derive from it, so both carry the
// same signals. The host changes no document: every request leaves as a signal, node
// id first.

#include <QGraphicsView>
#include <QKeySequence>
#include <QList>
#include <QPointF>
#include <QString>
#include <QUrl>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "waveform/selection_mime.h"

class QMenu;
class QMimeData;

namespace pellisar {

class WaveNodeItem;

class NodeHostMixin : public QGraphicsView {
    Q_OBJECT

public:
    // The recent audio paths, newest first; may throw (counts as an empty list).
    using RecentAudioProvider = std::function<std::vector<std::string>()>;

    explicit NodeHostMixin(QWidget* parent = nullptr);
    ~NodeHostMixin() override;

    // The node window owning the topmost item at this viewport point, or null.
    WaveNodeItem* node_at(QPoint view_pos) const;
    // The node windows among the scene's selected items, in no particular order.
    std::vector<WaveNodeItem*> selected_nodes() const;
    // The node window of this id in the scene, or null.
    WaveNodeItem* node_by_id(int node_id) const;

    void set_recent_audio_provider(RecentAudioProvider fn);
    // The provider's list; empty when there is none or it fails.
    std::vector<std::string> recent_audio_paths() const;

    // Stores the click's scene point as the last click position and builds the menu a
    // right-click there opens (the node menu, or the view's empty-area menu), without
    // showing it; null when the view offers none there.
    std::unique_ptr<QMenu> context_menu_at(QPoint view_pos);

    // The single routing point of every drop; whether the drop was taken.
    bool handle_drop(const QMimeData* mime, QPointF scene_pos, QPoint view_pos);
    // Routes dropped files: the first project file, then every WAV file cascaded from the
    // drop point (NodeCascade, which keeps every window on the canvas); whether anything
    // was emitted. A relative file URL is made absolute against the current folder.
    bool handle_dropped_urls(const QList<QUrl>& urls, QPointF scene_pos);

    // Escape: a focused embedded widget loses the focus; otherwise the selection clears.
    void _on_escape_pressed();

    // Scene point of the last right-click (the canvas also records every press).
    QPointF last_click_pos() const { return _last_click_pos; }

signals:
    void node_edit_requested(int node_id, const QString& key);
    void node_marker_requested(int node_id, const QString& action, int index);
    void node_loop_requested(int node_id, const QString& action, int loop_index);
    void node_fit_requested(int node_id);
    void node_time_mode_requested(int node_id, const QString& mode);
    void node_save_requested(int node_id);
    void node_save_as_requested(int node_id);
    void node_capture_noise_requested(int node_id);
    void node_riff_requested(int node_id);
    void node_nks_requested(int node_id);
    void node_close_requested(int node_id);
    void transport_toggle_requested();
    void file_dropped(const QString& path, QPointF scene_pos);
    void project_dropped(const QString& path);
    void selection_dropped(int source_node_id, qint64 start, qint64 end, QPointF scene_pos);
    void selection_combined(int source_node_id, qint64 start, qint64 end, int target_node_id, qint64 frame,
                            const std::optional<std::vector<int>>& channels);
    void new_file_requested(QPointF scene_pos);
    void open_file_requested(QPointF scene_pos);
    void open_recent_audio_requested(const QString& path, QPointF scene_pos);
    void fit_requested();

protected:
    void set_last_click_pos(QPointF scene_pos) { _last_click_pos = scene_pos; }
    // The menu of a right-click on `node` at `scene_pos`: each view that hosts nodes
    // builds the node menu (node_menus.h) for itself, so its rows emit its signals.
    virtual std::unique_ptr<QMenu> build_node_window_menu(const WaveNodeItem& node, QPointF scene_pos) = 0;
    // The menu of a right-click on empty space; the host offers none.
    virtual std::unique_ptr<QMenu> build_empty_area_menu();
    // Whether a widget inside a proxy item holds the scene's keyboard focus.
    bool embedded_widget_has_focus() const;
    // Binds `fn` to each key sequence as a window shortcut of this view; a hidden
    // view's shortcuts do not fire, so only the shown view answers.
    template <class Fn>
    void bind_keys(std::initializer_list<QKeySequence> keys, Fn fn) {
        for (const QKeySequence& key : keys) add_window_shortcut(key, std::function<void()>(fn));
    }

    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void add_window_shortcut(const QKeySequence& key, std::function<void()> fn);
    // The payload, when it decodes and fits the document of its source node in this
    // scene; anything else is no selection drag here.
    std::optional<SelectionPayload> usable_selection(const QMimeData* mime) const;
    void update_drop_preview(const QMimeData* mime, const SelectionPayload& payload, QPoint view_pos);
    void clear_drop_preview();

    RecentAudioProvider _recent_audio_provider;
    QPointF _last_click_pos;
    // By id rather than pointer: the node window may close while a drag is under way.
    std::optional<int> _preview_node;
};

}  // namespace pellisar
