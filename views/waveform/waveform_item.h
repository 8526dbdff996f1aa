#pragma once
// The graphics item that draws one document inside a node window and turns the mouse
// into cursor, selection, marker, loop and view changes. Its area is an optional time
// ruler on top, an optional level gutter on the left and a plot with one lane per
// channel. The envelope of the visible range is rendered into an image at device
// resolution and cached under a key of everything that changes it; markers, loops, the
// selection, the cursor, the playhead, the drop preview, the ruler and the gutter are
// painted live over it.
//
// The item never changes a document's content. It changes the selection, cursor and
// view itself (and a marker or loop edge during a drag); what must become undoable
// leaves through the shared WaveformSignals hub, node id first. GUI thread only.
//
// Input: left presses (Shift extends the selection); other buttons are ignored and
// passed on; wheel turns without a document, with exactly Alt held or of no delta reach
// the view; Ctrl+wheel zooms at the pointer and any other wheel turn scrolls.

#include <QGraphicsItem>
#include <QImage>
#include <QPoint>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "helpers_dsp/wav_codec/wav_chunks.h"
#include "nodes/document_events.h"
#include "nodes/document_subscription.h"
#include "waveform/waveform_geometry.h"
#include "waveform/waveform_palette.h"
#include "waveform/waveform_raster.h"

class QDrag;
class QMimeData;
class QPixmap;
class QWidget;

namespace pellisar {

class WaveDocument;
class WaveformSignals;

class WaveformItem : public QGraphicsItem {
public:
    enum { Type = UserType + 2 };
    int type() const override { return Type; }

    // Frame to frame; installed by the editor (zero-crossing snap while snapping is on).
    using SnapFn = std::function<int64_t(int64_t)>;
    // Clears the node window's own mouse cursor when the pointer enters the plot.
    using CursorClearFn = std::function<void()>;
    // Runs a prepared drag (Qt's drag loop by default) and gives the resulting action.
    using DragRunner = std::function<Qt::DropAction(QDrag&)>;

    // A loop edge under the pointer: the loop's index and "start" or "end".
    struct LoopEdgeHit {
        int index = 0;
        std::string which;
        bool operator==(const LoopEdgeHit&) const = default;
    };

    // A press inside the selection whose meaning (click or drag-out) is not decided yet.
    struct PendingPress {
        int64_t frame = 0;
        QPoint screen_pos;
        std::optional<std::vector<int>> channels;
    };

    // A press on a marker or a loop edge. It grabs what it hit only once the pointer has
    // travelled the start-drag distance; released before that, it is a plain click at
    // the press.
    struct PendingGrab {
        std::variant<int, LoopEdgeHit> target;  // a marker index or a loop edge
        PendingPress press;
    };

    // `hub` may be null (nothing is reported); neither it nor a document is owned.
    // Size 708 × 232 until the node window sets the real one; status text "Loading…".
    WaveformItem(int node_id, WaveformSignals* hub, QGraphicsItem* parent = nullptr);
    ~WaveformItem() override;
    WaveformItem(const WaveformItem&) = delete;
    WaveformItem& operator=(const WaveformItem&) = delete;

    const int node_id;

    // ---- state set by the node window and the editor ----
    // Stores max(1, width) and max(1, height), drops the raster and repaints.
    void set_size(double width, double height);
    // max(1, scale); a change of more than 1e-9 rebuilds the palette (fonts follow the
    // scale), drops the raster and repaints.
    void set_chrome_scale(double scale);
    // Leaves the previous document, listens to the new one (or to none: the status text
    // shows again), drops the raster and repaints. The interaction state is kept.
    void set_document(WaveDocument* doc);
    // The scan progress text laid over the item, or none; repaints on a change.
    void set_scan_text(std::optional<QString> text);
    // "hms" or "samples" (anything else counts as "hms"): the ruler's unit.
    void set_time_mode(const QString& mode);
    // The transport's position, or none; repaints on a change, the raster untouched.
    void set_playhead(std::optional<int64_t> frame);
    // The landing band of a dragged selection at `frame` for `length` frames of this
    // document, or none; repaints only on a change.
    virtual void set_drop_preview(std::optional<int64_t> frame, int64_t length);
    // Drops the raster without repainting.
    void _invalidate_raster();
    // Rebuilds pens, brushes and fonts from the live entries; epoch + 1, raster dropped.
    void _rebuild_palette();

    WaveDocument* document() const { return _doc; }
    double width() const { return _width; }
    double height() const { return _height; }
    double chrome_scale() const { return _chrome_scale; }
    const QString& status_text() const { return _status_text; }
    const std::optional<QString>& scan_text() const { return _scan_text; }
    const QString& time_mode() const { return _time_mode; }
    std::optional<int64_t> playhead() const { return _playhead; }
    // (landing frame, length), or none.
    std::optional<std::pair<int64_t, int64_t>> drop_preview() const;
    int64_t palette_epoch() const { return _palette_epoch; }
    const WaveformPalette& palette() const { return _palette; }
    // The key of the cached raster, or none when there is none.
    std::optional<RasterKey> raster_key() const { return _raster_key; }

    // ---- geometry and mapping (item units) ----
    double raw_plot_height() const;
    double ruler_height() const;
    LaneMetrics lane_metrics() const;
    std::optional<std::vector<int>> db_ladder() const;
    double gutter_width() const;
    QRectF draw_rect() const;
    // Plot width per visible frame; 0 without a document or view.
    double px_per_frame() const;
    // Left boundary of frame f's span; the plot's left edge without a document or view.
    double x_at_frame(int64_t frame) const;
    // Centre of frame f's span: where every point standing for a frame is drawn and hit.
    double x_at_sample(int64_t frame) const;
    // The frame whose span holds x, clamped to the view and the file; the view's end at
    // or past the plot's right edge; 0 without a document or plot width.
    int64_t frame_at_x(double x) const;
    // Visible frames per item unit; 1.0 (never 0) without document, width or view.
    double frames_per_px() const;

    // A labelled tick of the time ruler: its x, the label's box (empty when the label
    // has no room before the plot's right edge) and its text.
    struct RulerLabel {
        double x = 0.0;
        QRectF box;
        QString text;
    };
    // The ruler's ticks as painted now: the minor ticks' x and the labelled ticks, left
    // to right; none without a ruler. Labels stay apart by at least the widest of them
    // plus a gap.
    struct RulerMarks {
        std::vector<double> minor_x;
        std::vector<RulerLabel> labels;
    };
    RulerMarks ruler_marks() const;

    // ---- hit tests and queries ----
    // The lane index under y, or none (above, below, in a gap or without a document).
    std::optional<int> lane_at_y(double y) const;
    // The channel choice of a press at y: none (every channel) for mono, the middle half
    // of the plot and outside any lane; else that one lane.
    std::optional<std::vector<int>> channels_at_y(double y) const;
    // Nearest marker within WF_MARKER_GRAB_PX of x, the later winning a tie.
    virtual std::optional<int> marker_at_x(double x) const;
    // Nearest loop edge within WF_LOOP_GRAB_PX of x, the later winning a tie.
    std::optional<LoopEdgeHit> loop_edge_at_x(double x) const;
    // "start" or "end" of the selection within WF_SEL_GRAB_PX of x ("end" on a tie).
    std::optional<std::string> selection_edge_at_x(double x) const;
    // The first loop with start ≤ frame < end; none without a document.
    std::optional<int> loop_at_frame(int64_t frame) const;
    // frame_at_x of the scene point mapped into the item; 0 without a document.
    virtual int64_t frame_at_scene_pos(QPointF scene_pos) const;
    // The loop under the scene point; none without a document or outside the item.
    virtual std::optional<int> loop_at_scene_pos(QPointF scene_pos) const;

    // ---- setup ----
    void set_snap_fn(SnapFn fn);
    void set_parent_cursor_clear(CursorClearFn fn);
    // Replaces the drag loop (tests, hosts without a drag loop); none restores Qt's.
    void set_drag_runner(DragRunner fn);
    // The snap function's result, or the frame itself without one or when it fails.
    int64_t snap(int64_t frame) const;

    // ---- operations other parts call ----
    // The whole file on every channel, anchor 0, selection_changed; the cursor stays.
    void select_all();
    // A valid loop's range with `channels` (none = every channel), anchor and cursor at
    // its start, selection_changed; whether it did.
    bool select_loop(int index, std::optional<std::vector<int>> channels = std::nullopt);
    // factor > 1 zooms in around `anchor` (default: the view's middle); view_changed
    // when the view moved.
    void zoom_time(double factor, std::optional<int64_t> anchor = std::nullopt);
    // 0 for the whole file … 1 at the narrowest view (logarithmic in the span).
    double zoom_fraction() const;
    int64_t span_for_fraction(double fraction) const;
    // The view of that fraction around `anchor` (default: the cursor when visible, else
    // the view's middle); view_changed when it moved.
    void set_zoom_fraction(double fraction, std::optional<int64_t> anchor = std::nullopt);
    // The view keeps its length and starts at `start`, clamped; view_changed on a move.
    void scroll_to(int64_t start);
    // scroll_to(view start + frames).
    void scroll_time(int64_t frames);

    // ---- the gesture steps (the mouse handlers drive these) ----
    void begin_select(int64_t frame, bool extend, std::optional<std::vector<int>> channels);
    void drag_select(int64_t frame);
    void end_select();
    // "start" or "end": resizes the selection by that edge; false without a selection.
    bool begin_selection_edge_drag(const std::string& edge);
    bool begin_marker_drag(int index);
    void drag_marker_to(int64_t frame);
    // Moves once more, ends the drag, markers_changed when the list differs.
    void end_marker_drag(int64_t frame);
    bool begin_loop_drag(int index, const std::string& which);
    void drag_loop_to(int64_t frame);
    // Moves once more, ends the drag, loops_changed when the list differs.
    void end_loop_drag(int64_t frame);
    // Double-click rules: between markers / between loops; whether the rule applied.
    bool select_between_markers(int64_t frame, std::optional<std::vector<int>> channels);
    bool select_between_loops(int64_t frame, std::optional<std::vector<int>> channels);

    // ---- selection drag-out ----
    // The payload of the document's current selection, checked against the document
    // (0 ≤ start < end ≤ frames, channels that exist); null without a document or
    // selection.
    std::unique_ptr<QMimeData> selection_drag_payload() const;
    // The 160 × 48 ghost of the range start..end.
    QPixmap selection_drag_pixmap(int64_t start, int64_t end) const;
    // Drags the current selection out from `source`; false when nothing was offered
    // (no source widget, no document, no selection).
    bool start_selection_drag(QWidget* source);

    // ---- interaction state, read by tests and the hosts ----
    std::optional<int64_t> anchor() const { return _anchor; }
    const std::optional<std::vector<int>>& latched_lanes() const { return _latched_lanes; }
    bool is_dragging() const { return _dragging; }
    const std::optional<PendingPress>& pending_press() const { return _pending; }
    const std::optional<PendingGrab>& pending_grab() const { return _pending_grab; }
    bool is_marker_dragging() const { return _marker_drag.has_value(); }
    bool is_loop_dragging() const { return _loop_drag.has_value(); }

    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

protected:
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseDoubleClickEvent(QGraphicsSceneMouseEvent* event) override;
    void wheelEvent(QGraphicsSceneWheelEvent* event) override;
    void hoverEnterEvent(QGraphicsSceneHoverEvent* event) override;
    void hoverMoveEvent(QGraphicsSceneHoverEvent* event) override;
    void hoverLeaveEvent(QGraphicsSceneHoverEvent* event) override;

private:
    struct MarkerDrag {
        int index = 0;
        std::vector<Marker> before;
    };
    struct LoopDrag {
        int index = 0;
        std::string which;
        std::vector<LoopRange> before;
    };

    WaveformLayout layout() const;
    void leave_document();
    void on_document_event(std::string_view event);
    void place_view(int64_t anchor, int64_t span);
    void apply_view(int64_t start, int64_t end);
    void emit_selection_changed();
    void click_at(PendingPress press);
    void take_pending_grab();
    void set_item_cursor(std::optional<Qt::CursorShape> shape);
    void update_hover_cursor(QPointF pos);

    // Painting, by layer.
    void paint_status(QPainter& p, const QString& text) const;
    void paint_raster(QPainter& p, const QRectF& plot, double device_scale);
    void paint_ruler(QPainter& p, const WaveformLayout& layout) const;
    void paint_gutter(QPainter& p, const WaveformLayout& layout) const;
    void paint_overlays(QPainter& p, const WaveformLayout& layout) const;
    void paint_drop_preview(QPainter& p, const QRectF& plot) const;
    void paint_markers(QPainter& p, const QRectF& plot) const;
    void paint_loops(QPainter& p, const QRectF& plot) const;
    void paint_selection(QPainter& p, const WaveformLayout& layout) const;
    void paint_frame_line(QPainter& p, const QRectF& plot, int64_t frame, const QPen& pen) const;

    WaveformSignals* _signals = nullptr;
    WaveDocument* _doc = nullptr;
    DocumentSubscription _subscription;
    double _width = 708.0;
    double _height = 232.0;
    QString _status_text;
    std::optional<QString> _scan_text;
    QImage _raster;
    std::optional<RasterKey> _raster_key;
    int64_t _palette_epoch = 0;
    double _chrome_scale = 1.0;
    QString _time_mode;
    std::optional<int64_t> _drop_frame;
    int64_t _drop_length = 0;
    std::optional<int64_t> _playhead;
    WaveformPalette _palette;

    std::optional<int64_t> _anchor;
    std::optional<std::vector<int>> _latched_lanes;
    bool _dragging = false;
    std::optional<PendingPress> _pending;
    std::optional<PendingGrab> _pending_grab;
    std::optional<MarkerDrag> _marker_drag;
    std::optional<LoopDrag> _loop_drag;
    SnapFn _snap_fn;
    CursorClearFn _parent_cursor_clear;
    DragRunner _drag_runner;
};

}  // namespace pellisar
