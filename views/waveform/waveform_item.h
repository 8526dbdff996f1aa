#pragma once
// What the hosts use of the graphics item that draws and edits one document inside a
// node window. Its item rectangle runs from its origin over its width and height. It
// takes left presses (Shift extends the selection), ignores other buttons, ignores
// wheel turns while it has no document and those with exactly Alt held (they reach
// the view), zooms with Ctrl+wheel and scrolls with any other wheel turn.

#include <QGraphicsItem>
#include <QPointF>
#include <cstdint>
#include <optional>

namespace pellisar {

class WaveformItem : public QGraphicsItem {
public:
    enum { Type = UserType + 2 };
    int type() const override { return Type; }

    // Index of the marker drawn nearest to x (item coordinates) within
    // WF_MARKER_GRAB_PX, the later one winning a tie; none without document, markers
    // or one that near.
    virtual std::optional<int> marker_at_x(double x) const = 0;
    // Index of the first loop, in the document's order, whose half-open range holds
    // the frame under the scene point; none without document or outside the item.
    virtual std::optional<int> loop_at_scene_pos(QPointF scene_pos) const = 0;
    // The frame under the scene point, clamped into the visible range and the file;
    // 0 without document. The landing frame of a drop.
    virtual int64_t frame_at_scene_pos(QPointF scene_pos) const = 0;
    // Shows the landing band of a dragged selection at `frame` for `length` frames of
    // this document, or clears it when `frame` is none; repaints only on a change.
    virtual void set_drop_preview(std::optional<int64_t> frame, int64_t length) = 0;

protected:
    explicit WaveformItem(QGraphicsItem* parent = nullptr) : QGraphicsItem(parent) {}
};

}  // namespace pellisar
