// The node window's drawing: shadow, body, header band with its cells and texts, the
// footer's readout and the resize grip.

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

#include "app_constants/icon_constants.h"
#include "app_constants/palette.h"
#include "nodes_ui/node_constants.h"
#include "nodes_ui/node_icons.h"
#include "nodes_ui/wave_node_item.h"

namespace pellisar {

namespace {

// The ramp has a fixed length, measured from the item's top edge, rather than following the
// header: a 16-unit header at scale 1 shows only its upper half, and a 32-unit one at scale 2
// reaches the base colour.
QLinearGradient header_gradient(bool busy) {
    const QColor base = busy ? COLOR_AUDIO.color().darker(NODE_HEADER_BUSY_DARKER) : COLOR_AUDIO.color();
    QLinearGradient gradient(0, 0, 0, NODE_HEADER_GRADIENT_H);
    gradient.setColorAt(0, base.lighter(NODE_HEADER_LIGHTER));
    gradient.setColorAt(1, base);
    return gradient;
}

}  // namespace

// Draws back to front, so each step may cover the one before. A full-bleed window has no shadow,
// border, rounded corners or grip.
void WaveNodeItem::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) {
    style_footer_if_due();
    QPainter& p = *painter;
    p.setRenderHint(QPainter::Antialiasing);
    if (!_full_bleed) paint_shadow(p);

    p.setBrush(COLOR_BG_MID.color());
    if (_full_bleed) {
        p.setPen(Qt::NoPen);
        p.drawRect(body_rect());
    } else {
        // The pen is centred on the outline, so half of the border's width falls outside
        // body_rect().
        p.setPen(QPen(isSelected() ? COLOR_SELECTION.color() : COLOR_BORDER_IDLE.color(), NODE_BORDER_WIDTH));
        p.drawRoundedRect(body_rect(), path_radius(), path_radius());
    }
    paint_header(p);
    paint_header_texts(p);
    paint_readout(p);
    if (!_full_bleed) paint_grip(p);
}

// The shadow's middle lies under the opaque body, which paints over it: left transparent
// in the pixmap, it costs the blend next to nothing, and a window of the default size
// blends a quarter of the pixels. The cleared part keeps clear of the body's rounded,
// bordered edge by more than a scaled drawing's reach, so nothing that shows changes.
void WaveNodeItem::paint_shadow(QPainter& p) {
    // The pixmap holds the body shape NODE_SHADOW_BLUR in from its corner. Starting at (-15, -9)
    // therefore puts the shape directly under the window, 6 units lower.
    const QPointF origin(-NODE_SHADOW_BLUR, -NODE_SHADOW_BLUR + NODE_SHADOW_Y_OFFSET);
    QRectF hidden;
    // Only an opaque body hides the hole; through a translucent one the cleared part would show.
    if (COLOR_BG_MID.color().alpha() == 255) {
        const double inset = path_radius() + NODE_BORDER_WIDTH + 4.0;
        // The rectangle is handed over in pixmap coordinates, hence the shift by -origin: with a
        // radius of 8 the inset is 14, and the item point (14, 14) becomes (29, 23).
        hidden = body_rect().adjusted(inset, inset, -inset, -inset).translated(-origin);
    }
    _shadow.paint(p, origin, _size, path_radius(), hidden);
}

void WaveNodeItem::paint_header(QPainter& p) const {
    const double h = _chrome.header_h;
    p.save();
    // The clip gives the square band the body's rounded top corners; restore() lifts it again
    // before the icons are drawn.
    p.setClipPath(body_path());
    p.setPen(Qt::NoPen);
    p.setBrush(header_gradient(header_busy()));
    p.drawRect(QRectF(0, 0, width(), h));
    p.setPen(QPen(COLOR_NODE_SEAM_SHADOW.color(), 1));
    p.drawLine(QPointF(0, h), QPointF(width(), h));
    p.restore();

    const int w = int(width());
    const int cell = int(_chrome.cell_w);
    const int icon = int(_chrome.icon);
    // Integer arithmetic keeps the icons on whole item units. At scale 1 the inset is (30 - 12) /
    // 2 = 9 and y is 2, so the close icon starts 21 units from the right edge.
    const int inset = (cell - icon) / 2;
    const int y = int((h - icon) / 2);
    node_header_icon(ICON_NODE_CLOSE, COLOR_ICON_BRIGHT).paint(&p, QRect(w - cell + inset, y, icon, icon));
    const SaveCellState save = save_cell_state();
    if (save != SaveCellState::hidden) {
        const ColorEntry tint = save == SaveCellState::clean ? COLOR_TEXT_DISABLED : COLOR_WARNING;
        node_header_icon(ICON_SAVE, tint).paint(&p, QRect(w - 2 * cell + inset, y, icon, icon));
    }
}

void WaveNodeItem::paint_header_texts(QPainter& p) const {
    const double h = _chrome.header_h;
    const int cells = save_cell_state() == SaveCellState::hidden ? 1 : 2;
    // Space taken from the right edge so far. The cell count must match what paint_header draws,
    // or the texts run under the save icon or leave a gap.
    double margin = cells * _chrome.cell_w + NODE_HEADER_MARGIN * _chrome.scale;
    if (!_meta_text.isEmpty()) {
        const QFontMetricsF metrics(_meta_font);
        // The share covers the cells too: at width 720 and scale 1 with both cells, the margin is
        // 65 and the meta text gets at most 396 - 65 = 331.
        const double max_w = std::max(0.0, NODE_META_MAX_SHARE * width() - margin);
        const QString shown = metrics.elidedText(_meta_text, Qt::ElideRight, max_w);
        const double shown_w = metrics.horizontalAdvance(shown);
        p.setFont(_meta_font);
        p.setPen(COLOR_TEXT_DIM.color());
        p.drawText(QRectF(width() - margin - shown_w, 0, shown_w, h), Qt::AlignRight | Qt::AlignVCenter, shown);
        margin += shown_w + NODE_META_TITLE_GAP * _chrome.scale;
    }
    // The title takes what the meta text leaves, and at least one unit, so the rectangle keeps a
    // positive width in a narrow window.
    const double title_w = std::max(1.0, width() - margin - _chrome.title_pad);
    const QString shown = QFontMetricsF(_title_font).elidedText(title_text(), Qt::ElideRight, title_w);
    p.setFont(_title_font);
    p.setPen(COLOR_TEXT_BRIGHT.color());
    p.drawText(QRectF(_chrome.title_pad, 0, title_w, h), Qt::AlignLeft | Qt::AlignVCenter, shown);
}

void WaveNodeItem::paint_readout(QPainter& p) const {
    if (_readout_rect.isEmpty() || _readout_shown.isEmpty()) return;
    p.save();
    // The reserved width leaves out channel names, so the text can be wider than its rectangle;
    // the clip keeps it off the scroll bar.
    p.setClipRect(_readout_rect);
    p.setFont(_meta_font);
    p.setPen(COLOR_TEXT_DIM.color());
    p.drawText(_readout_rect, Qt::AlignRight | Qt::AlignVCenter, _readout_shown);
    p.restore();
}

void WaveNodeItem::paint_grip(QPainter& p) const {
    p.setPen(QPen(COLOR_TEXT_DIM.color(), 1));
    const double right = width();
    const double bottom = height();
    // Three nested diagonals around the corner: k = 1 is barely a dot, k = 3 runs from 9 units
    // left of the corner to 9 units above it.
    for (int k = 1; k <= 3; ++k) p.drawLine(QPointF(right - 3 * k, bottom - 2), QPointF(right - 2, bottom - 3 * k));
}

}  // namespace pellisar
