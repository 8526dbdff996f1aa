/*
 * Turns the live colour entries, alphas and widths into a complete set of pens, brushes and fonts
 * in one call. The result is a snapshot, so a later change to an entry shows only once the palette
 * is built again. Line widths are stored without the chrome scale; that scale affects only the two
 * monospace fonts.
 */
#include "waveform/waveform_palette.h"

#include <QColor>

#include <cmath>

#include "app_constants/font_roles.h"
#include "app_constants/palette.h"
#include "app_constants/type_scale_constants.h"
#include "waveform/waveform_constants.h"

namespace pellisar {
namespace {

QColor with_alpha(const ColorEntry& entry, int alpha) {
    QColor c = entry.color();
    c.setAlpha(alpha);
    return c;
}

// A non-cosmetic pen's width follows the painter's transform. The raster paints in raw device
// pixels, so it multiplies the envelope width by the device scale itself.
QPen pen_of(const QColor& color, double width, Qt::PenStyle style = Qt::SolidLine) {
    QPen pen(color, width, style);
    pen.setCosmetic(false);
    return pen;
}

}  // namespace

WaveformPalette build_waveform_palette(double chrome_scale) {
    WaveformPalette p;
    p.background = QBrush(COLOR_BG_DEEP.color());
    p.center_line = pen_of(COLOR_BORDER_IDLE.color(), WF_CENTERLINE_WIDTH, Qt::DashLine);
    p.dim_text = pen_of(COLOR_TEXT_DIM.color(), 1.0);
    p.text = pen_of(COLOR_TEXT_DEFAULT.color(), 1.0);
    // Pen and brush share this colour because the raster reads the brush for columns and the pen
    // for sample lines; different values would make the envelope change colour while zooming.
    const QColor envelope = with_alpha(COLOR_AUDIO, WF_ENV_ALPHA.get());
    p.envelope = pen_of(envelope, WF_LINE_WIDTH.get());
    p.envelope.setCapStyle(Qt::FlatCap);  // a column spans exactly its extremes
    p.envelope_brush = QBrush(envelope);
    p.loop_fill = QBrush(with_alpha(COLOR_WARNING, WF_LOOP_REGION_ALPHA.get()));
    p.loop_border = pen_of(with_alpha(COLOR_WARNING, WF_LOOP_BORDER_ALPHA.get()), WF_LOOP_BORDER_WIDTH, Qt::DashLine);
    p.loop_flag = QBrush(with_alpha(COLOR_WARNING, WF_LOOP_BORDER_ALPHA.get()));
    p.selection = QBrush(with_alpha(COLOR_SELECTION, WF_SELECTION_ALPHA.get()));
    p.cursor = pen_of(with_alpha(COLOR_SELECTION, WF_CURSOR_ALPHA.get()), 1.0);
    p.drop_preview = QBrush(with_alpha(COLOR_SELECTION, WF_DROP_PREVIEW_ALPHA));
    p.drop_edge = pen_of(with_alpha(COLOR_SELECTION, 255), 1.0);
    p.marker = pen_of(with_alpha(COLOR_TEXT_DEFAULT, WF_MARKER_ALPHA), 1.0);
    p.marker_brush = QBrush(with_alpha(COLOR_TEXT_DEFAULT, 255));
    p.playhead = pen_of(with_alpha(COLOR_AUDIO, WF_PLAYHEAD_ALPHA.get()), WF_PLAYHEAD_WIDTH);
    p.status_font = font_app_px(FONT_SIZE_BODY);
    // Halves round to the even neighbour under the default rounding mode: 13.5 gives 14, 12.5
    // gives 12.
    p.ruler_font_px = static_cast<int>(std::nearbyint(WF_RULER_FONT_PX * chrome_scale));
    p.level_font_px = static_cast<int>(std::nearbyint(WF_DB_FONT_PX * chrome_scale));
    p.ruler_font = font_mono_px(p.ruler_font_px);
    p.level_font = font_mono_px(p.level_font_px);
    return p;
}

}  // namespace pellisar
