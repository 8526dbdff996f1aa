// The waveform item's mouse state machine: cursor placement, range selection on all
// channels or one lane, Shift-extend, edge resize, live marker and loop-edge drags
// that start once the pointer has travelled, the pending press that becomes a click or
// a drag-out, double-click selections and the hover cursors.
#include <QApplication>
#include <QCursor>
#include <QGraphicsSceneMouseEvent>

#include <algorithm>
#include <cmath>
#include <exception>
#include <tuple>
#include <variant>

#include "nodes/wave_document.h"
#include "waveform/waveform_item.h"
#include "waveform/waveform_signals.h"

namespace pellisar {

void WaveformItem::set_snap_fn(SnapFn fn) { _snap_fn = std::move(fn); }

void WaveformItem::set_parent_cursor_clear(CursorClearFn fn) { _parent_cursor_clear = std::move(fn); }

int64_t WaveformItem::snap(int64_t frame) const {
    if (!_snap_fn) return frame;
    try {
        return _snap_fn(frame);
    } catch (const std::exception&) {
        return frame;  // a failing snap leaves the frame as the pointer gave it
    }
}

// Reads the range back from the document, so listeners get what it actually holds and not what the
// gesture asked for.
void WaveformItem::emit_selection_changed() {
    if (!_signals || !_doc) return;
    const FrameRange sel = _doc->selection();
    emit _signals->selection_changed(node_id, sel.start, sel.end);
}

// ---- selection ----

void WaveformItem::begin_select(int64_t frame, bool extend, std::optional<std::vector<int>> channels) {
    if (!_doc) return;
    const int64_t f = snap(frame);
    if (!extend) {
        // The lanes are fixed by the press and reused for the whole drag, so moving into another
        // lane does not change them. An extending press ignores its own lanes and keeps the
        // latched ones.
        _latched_lanes = std::move(channels);
        _anchor = f;
    } else if (_doc->has_selection()) {
        const FrameRange sel = _doc->selection();
        // The end farther from the pointer stays put. With a selection of 100 to 200, a
        // Shift-press at 180 anchors at 100 and moves the end, while one at 120 anchors at 200 and
        // moves the start; a tie keeps the start.
        _anchor = std::abs(f - sel.start) >= std::abs(f - sel.end) ? sel.start : sel.end;
    } else if (!_anchor) {
        // Reached only when extending with neither a selection nor an earlier anchor; an earlier
        // anchor is reused as it is.
        _anchor = _doc->cursor();
    }
    _doc->set_selection(*_anchor, f, _latched_lanes);
    _doc->set_cursor(f);
    _dragging = true;
    if (_signals) emit _signals->cursor_moved(node_id, _doc->cursor());
}

void WaveformItem::drag_select(int64_t frame) {
    if (!_doc || !_dragging || !_anchor) return;
    _doc->set_selection(*_anchor, snap(frame), _latched_lanes);
}

void WaveformItem::end_select() {
    _dragging = false;
    emit_selection_changed();
}

// Prepares an ordinary range drag from an existing selection. Nothing changes until drag_select
// runs, and drag_select needs both the anchor and _dragging set here.
bool WaveformItem::begin_selection_edge_drag(const std::string& edge) {
    if (!_doc || !_doc->has_selection()) return false;
    const FrameRange sel = _doc->selection();
    // The edge opposite the grabbed one becomes the fixed end, so the pointer may cross it and the
    // range turns over.
    _anchor = edge == "start" ? sel.end : sel.start;
    // Lanes are taken from the document again, since the latched ones may belong to an earlier
    // gesture. No value stands for every channel.
    _latched_lanes = _doc->all_channels_selected() ? std::nullopt : std::optional(_doc->selected_channels());
    _pending.reset();
    _dragging = true;
    return true;
}

bool WaveformItem::select_between_markers(int64_t frame, std::optional<std::vector<int>> channels) {
    if (!_doc || _doc->markers().empty()) return false;
    const int64_t frames = _doc->frames();
    const int64_t f = std::clamp<int64_t>(frame, 0, frames);
    int64_t lo = 0;
    int64_t hi = frames;
    bool hi_found = false;
    std::vector<int64_t> edges;
    for (const Marker& m : _doc->markers()) edges.push_back(m.frame);
    std::sort(edges.begin(), edges.end());
    edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
    for (int64_t e : edges) {
        // A frame exactly on a marker belongs to the span on its right: with markers at 100 and
        // 300, frame 100 gives 100 to 300. Before the first marker the span starts at 0, and after
        // the last it ends at the content's end.
        if (e <= f) lo = e;
        else if (!hi_found) {
            hi = e;
            hi_found = true;
        }
    }
    // Happens when the frame is at the very end and a marker sits there too, which leaves no span.
    if (hi <= lo) return false;
    _doc->set_selection(lo, hi, std::move(channels));
    return true;
}

bool WaveformItem::select_between_loops(int64_t frame, std::optional<std::vector<int>> channels) {
    if (!_doc || _doc->loops().empty()) return false;
    const int64_t frames = _doc->frames();
    const int64_t f = std::clamp<int64_t>(frame, 0, frames);
    // Only the gaps between loops are handled here; a frame inside a loop is left to select_loop.
    if (_doc->loop_at(f)) return false;
    std::vector<LoopRange> loops = _doc->loops();
    std::sort(loops.begin(), loops.end(),
              [](const LoopRange& a, const LoopRange& b) { return std::tie(a.start, a.end) < std::tie(b.start, b.end); });
    int64_t lo = 0;
    int64_t hi = frames;
    for (const LoopRange& loop : loops) {
        // Loops are sorted by start, so their ends need not ascend. With loops 0 to 500 and 100 to
        // 200 and frame 600, the maximum keeps 500 where the last loop alone would give 200.
        if (loop.end <= f) lo = std::max(lo, loop.end);
        if (loop.start > f) {
            hi = loop.start;
            break;
        }
    }
    if (hi <= lo) return false;
    _anchor = lo;
    _doc->set_cursor(lo);
    _doc->set_selection(lo, hi, std::move(channels));
    emit_selection_changed();
    return true;
}

void WaveformItem::select_all() {
    if (!_doc) return;
    _doc->select_all();
    _anchor = 0;
    emit_selection_changed();
}

bool WaveformItem::select_loop(int index, std::optional<std::vector<int>> channels) {
    if (!_doc || index < 0 || size_t(index) >= _doc->loops().size()) return false;
    // A copy, so the calls below work on fixed values whatever happens to the document's list.
    const LoopRange loop = _doc->loops()[size_t(index)];
    _anchor = loop.start;
    _doc->set_cursor(loop.start);
    _doc->set_selection(loop.start, loop.end, std::move(channels));
    emit_selection_changed();
    return true;
}

// ---- marker and loop drags ----

bool WaveformItem::begin_marker_drag(int index) {
    if (!_doc || index < 0 || size_t(index) >= _doc->markers().size()) return false;
    // The marker list is kept as it was before the drag, both to tell whether anything moved and
    // to hand to listeners as the earlier state.
    _marker_drag = MarkerDrag{index, _doc->markers()};
    return true;
}

void WaveformItem::drag_marker_to(int64_t frame) {
    if (!_doc || !_marker_drag) return;
    _doc->move_marker(size_t(_marker_drag->index), snap(frame));
}

void WaveformItem::end_marker_drag(int64_t frame) {
    if (!_marker_drag) return;
    drag_marker_to(frame);
    // The drag state is cleared before the signal goes out, so a slot that calls back into the
    // item finds no drag running.
    const MarkerDrag drag = std::move(*_marker_drag);
    _marker_drag.reset();
    // A drag that ends where it began sends nothing.
    if (_doc && _signals && _doc->markers() != drag.before)
        emit _signals->markers_changed(node_id, drag.before, _doc->markers());
}

bool WaveformItem::begin_loop_drag(int index, const std::string& which) {
    if (!_doc || index < 0 || size_t(index) >= _doc->loops().size()) return false;
    // Other edge names are refused here, before they could reach set_loop_edge during the drag.
    if (which != "start" && which != "end") return false;
    _loop_drag = LoopDrag{index, which, _doc->loops()};
    return true;
}

void WaveformItem::drag_loop_to(int64_t frame) {
    if (!_doc || !_loop_drag) return;
    _doc->set_loop_edge(size_t(_loop_drag->index), _loop_drag->which, snap(frame));
}

void WaveformItem::end_loop_drag(int64_t frame) {
    if (!_loop_drag) return;
    drag_loop_to(frame);
    // Cleared before emitting, for the same reason as in end_marker_drag.
    const LoopDrag drag = std::move(*_loop_drag);
    _loop_drag.reset();
    if (_doc && _signals && _doc->loops() != drag.before)
        emit _signals->loops_changed(node_id, drag.before, _doc->loops());
}

// ---- mouse ----

namespace {

bool reached_drag_distance(QPoint from, QPoint to) {
    // Horizontal and vertical travel are added, so 3 across and 4 down count as 7. Callers pass
    // screen positions, which keeps the threshold independent of the view's zoom.
    return (to - from).manhattanLength() >= QApplication::startDragDistance();
}

}  // namespace

// Both ends of a click land on the press's frame: a few pixels of wobble between press
// and release select nothing.
void WaveformItem::click_at(PendingPress press) {
    begin_select(press.frame, false, std::move(press.channels));
    end_select();
}

void WaveformItem::take_pending_grab() {
    // The caller must have checked that a grab is pending. It is moved out and cleared first, so
    // that the move and release handlers go on to the drag started below.
    const PendingGrab grab = std::move(*_pending_grab);
    _pending_grab.reset();
    if (const int* marker = std::get_if<int>(&grab.target)) {
        begin_marker_drag(*marker);
    } else {
        const LoopEdgeHit& edge = std::get<LoopEdgeHit>(grab.target);
        begin_loop_drag(edge.index, edge.which);
    }
}

void WaveformItem::mousePressEvent(QGraphicsSceneMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !_doc) {
        event->ignore();
        return;
    }
    _pending_grab.reset();  // a grab whose release never came
    if (_signals) emit _signals->pressed(node_id);
    if (!_doc) {  // a slot of `pressed` may have detached the document
        event->accept();
        return;
    }
    const QPointF pos = event->pos();
    const bool shift = event->modifiers() & Qt::ShiftModifier;
    event->accept();
    // Worked out after `pressed` was emitted, so a slot that changed the view is already taken
    // into account.
    const int64_t frame = frame_at_x(pos.x());
    std::optional<std::vector<int>> channels = channels_at_y(pos.y());
    // Shift skips all three grabs, so a Shift-press on a marker or an edge still extends the
    // selection. Without Shift, a loop edge wins over a marker and a marker over a selection edge.
    if (!shift) {
        // Where markers sit a few pixels apart every press lands on one: it takes a
        // drag, not a press, to move one.
        if (const std::optional<LoopEdgeHit> edge = loop_edge_at_x(pos.x())) {
            _pending_grab = PendingGrab{*edge, PendingPress{frame, event->screenPos(), std::move(channels)}};
            return;
        }
        if (const std::optional<int> marker = marker_at_x(pos.x())) {
            _pending_grab = PendingGrab{*marker, PendingPress{frame, event->screenPos(), std::move(channels)}};
            return;
        }
        // Unlike the two grabs above, this one starts at once, with no distance to travel first.
        if (const std::optional<std::string> edge = selection_edge_at_x(pos.x())) {
            begin_selection_edge_drag(*edge);
            return;
        }
    }
    const FrameRange sel = _doc->selection();
    // Both ends count as inside. The selection is left alone for now, because the press may still
    // turn into a drag-out of the whole range; only a release without travel replaces it.
    if (!shift && _doc->has_selection() && frame >= sel.start && frame <= sel.end) {
        _pending = PendingPress{frame, event->screenPos(), std::move(channels)};
        return;
    }
    begin_select(frame, shift, std::move(channels));
}

void WaveformItem::mouseMoveEvent(QGraphicsSceneMouseEvent* event) {
    const double x = event->pos().x();
    // Once the grab is taken, the branches below apply this same move, so the marker or loop edge
    // follows at once.
    if (_pending_grab && reached_drag_distance(_pending_grab->press.screen_pos, event->screenPos()))
        take_pending_grab();
    if (_loop_drag) {
        drag_loop_to(frame_at_x(x));
    } else if (_marker_drag) {
        drag_marker_to(frame_at_x(x));
    } else if (_pending_grab) {
        // closer than the start-drag distance: still a click
    } else if (_pending) {
        if (reached_drag_distance(_pending->screen_pos, event->screenPos())) {
            // Cleared before the drag starts, since the release may never arrive here. If no drag
            // can start, the gesture still ends and the selection stays.
            _pending.reset();
            start_selection_drag(event->widget());
        }
    } else if (_dragging) {
        drag_select(frame_at_x(x));
    } else {
        event->ignore();
        return;
    }
    event->accept();
}

void WaveformItem::mouseReleaseEvent(QGraphicsSceneMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    const int64_t frame = frame_at_x(event->pos().x());
    // A release far from the press is a drag even when no move came between them.
    if (_pending_grab && reached_drag_distance(_pending_grab->press.screen_pos, event->screenPos()))
        take_pending_grab();
    if (_loop_drag) {
        end_loop_drag(frame);
    } else if (_marker_drag) {
        end_marker_drag(frame);
    } else if (_pending_grab) {
        // The press is moved out before the state is cleared, and cleared before click_at emits
        // its signals.
        PendingPress press = std::move(_pending_grab->press);
        _pending_grab.reset();
        click_at(std::move(press));
    } else if (_pending) {
        PendingPress press = std::move(*_pending);
        _pending.reset();
        click_at(std::move(press));
    } else if (_dragging) {
        // The release position is applied first, so the range announced by end_select includes it.
        drag_select(frame);
        end_select();
    } else {
        event->ignore();
        return;
    }
    event->accept();
}

void WaveformItem::mouseDoubleClickEvent(QGraphicsSceneMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !_doc) {
        event->ignore();
        return;
    }
    event->accept();
    const int64_t frame = frame_at_x(event->pos().x());
    std::optional<std::vector<int>> channels = channels_at_y(event->pos().y());
    // Tried from the narrowest meaning to the widest: the loop under the pointer, the span between
    // markers, the gap between loops, then the whole content.
    if (const std::optional<int> loop = loop_at_frame(frame)) {
        select_loop(*loop, std::move(channels));
        return;
    }
    // The lanes are passed as copies here and on the next line, because a failed attempt still
    // needs them afterwards.
    if (select_between_markers(frame, channels)) return;
    if (select_between_loops(frame, channels)) return;
    _doc->set_selection(0, _doc->frames(), std::move(channels));
}

// ---- hover ----

void WaveformItem::set_item_cursor(std::optional<Qt::CursorShape> shape) {
    if (!shape) {
        // Dropping the item's own cursor lets the one beneath it show again.
        if (hasCursor()) unsetCursor();
        return;
    }
    if (!hasCursor() || cursor().shape() != *shape) setCursor(QCursor(*shape));
}

void WaveformItem::update_hover_cursor(QPointF pos) {
    if (!_doc) {
        set_item_cursor(std::nullopt);
        return;
    }
    // Checked first, as in a press, so the split cursor also appears on a loop edge that lies
    // inside the selection.
    if (loop_edge_at_x(pos.x())) {
        set_item_cursor(Qt::SplitHCursor);
        return;
    }
    const int64_t frame = frame_at_x(pos.x());
    const FrameRange sel = _doc->selection();
    // The same inclusive test as in mousePressEvent, so the open hand appears where a press could
    // begin a drag-out.
    if (_doc->has_selection() && frame >= sel.start && frame <= sel.end) {
        set_item_cursor(Qt::OpenHandCursor);
        return;
    }
    set_item_cursor(std::nullopt);
}

void WaveformItem::hoverEnterEvent(QGraphicsSceneHoverEvent* event) {
    // The parent's cursor is cleared before this item picks its own for the entry point.
    if (_parent_cursor_clear) _parent_cursor_clear();
    update_hover_cursor(event->pos());
}

void WaveformItem::hoverMoveEvent(QGraphicsSceneHoverEvent* event) { update_hover_cursor(event->pos()); }

void WaveformItem::hoverLeaveEvent(QGraphicsSceneHoverEvent*) { set_item_cursor(std::nullopt); }

}  // namespace pellisar
