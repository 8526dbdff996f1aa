// Dragging the selection out of a waveform: the payload, its ghost picture and the
// drag itself.
#include <QDrag>
#include <QLineF>
#include <QMimeData>
#include <QPainter>
#include <QPixmap>
#include <QWidget>

#include <algorithm>
#include <vector>

#include "nodes/wave_document.h"
#include "waveform/selection_mime.h"
#include "waveform/waveform_constants.h"
#include "waveform/waveform_item.h"

namespace pellisar {
namespace {

// The frame's corner radius in pixmap pixels.
constexpr double GHOST_RADIUS = 4.0;
constexpr int GHOST_INSET = 2;  // columns start half a pixel inside this margin

}  // namespace

void WaveformItem::set_drag_runner(DragRunner fn) { _drag_runner = std::move(fn); }

std::unique_ptr<QMimeData> WaveformItem::selection_drag_payload() const {
    return encode_document_selection(node_id, _doc);
}

QPixmap WaveformItem::selection_drag_pixmap(int64_t start, int64_t end) const {
    QPixmap pixmap(DRAG_PIXMAP_W, DRAG_PIXMAP_H);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(_palette.center_line);
    p.setBrush(_palette.background);
    p.drawRoundedRect(QRectF(0.5, 0.5, DRAG_PIXMAP_W - 1, DRAG_PIXMAP_H - 1), GHOST_RADIUS, GHOST_RADIUS);
    // Without a document or with an empty range the ghost is just the rounded frame, so
    // column_minmax below is never asked for an empty range.
    if (!_doc || end <= start) return pixmap;

    const int columns = DRAG_PIXMAP_W - 2 * GHOST_INSET;
    const double mid = DRAG_PIXMAP_H / 2.0;
    const double amplitude = mid * WF_AMP_SCALE;
    const ColumnMinMax mm = _doc->column_minmax(start, end, columns);
    std::vector<QLineF> lines;
    lines.reserve(size_t(columns));
    // The second bound covers a result with fewer columns than asked for; the envelope then fills
    // only the left part of the ghost.
    for (int i = 0; i < columns && i < mm.maxs.frames(); ++i) {
        // The first channel overwrites both start values. Folding into them instead would leave a
        // column lying wholly above 1.0 with a low of 1.0.
        float hi = -1.0f, lo = 1.0f;
        for (int64_t c = 0; c < mm.maxs.channels(); ++c) {
            hi = c == 0 ? mm.maxs.at(c, i) : std::max(hi, mm.maxs.at(c, i));
            lo = c == 0 ? mm.mins.at(c, i) : std::min(lo, mm.mins.at(c, i));
        }
        // With mid 24 and amplitude 22.8, a sample of 1.0 lands at y = 1.2. Louder samples run
        // past the pixmap's edge, and the clamp limits how far.
        const double top = mid - std::clamp(double(hi), -2.0, 2.0) * amplitude;
        // Silence gives top = bottom = 24, so the bottom is pushed to 25 to keep a line visible.
        const double bottom = std::max(mid - std::clamp(double(lo), -2.0, 2.0) * amplitude, top + 1.0);
        const double x = GHOST_INSET + 0.5 + i;
        lines.emplace_back(x, top, x, bottom);
    }
    p.setPen(_palette.envelope);
    p.drawLines(lines.data(), int(lines.size()));
    return pixmap;
}

bool WaveformItem::start_selection_drag(QWidget* source) {
    if (!source) return false;
    std::unique_ptr<QMimeData> payload = selection_drag_payload();
    // A payload exists only with a document and a fitting selection, which is why _doc is used
    // below without a check.
    if (!payload) return false;
    const FrameRange sel = _doc->selection();
    auto* drag = new QDrag(source);
    // QDrag takes ownership of the payload here, hence the release.
    drag->setMimeData(payload.release());
    drag->setPixmap(selection_drag_pixmap(sel.start, sel.end));
    drag->setHotSpot(QPoint(DRAG_PIXMAP_W / 2, DRAG_PIXMAP_H / 2));
    // An installed runner replaces Qt's blocking drag loop, but the clean-up below runs either
    // way.
    if (_drag_runner) _drag_runner(*drag);
    else drag->exec(Qt::CopyAction);
    // Qt's drag loop swallowed the release: the gesture is over, whatever the outcome.
    drag->deleteLater();
    set_item_cursor(std::nullopt);
    ungrabMouse();
    return true;
}

}  // namespace pellisar
