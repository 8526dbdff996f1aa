#pragma once
// The pens, brushes and fonts a waveform item paints with, built from the live palette
// and constants at one chrome scale. A theme may have replaced the colours, the line
// width and the themable alphas before the first palette is built.

#include <QBrush>
#include <QFont>
#include <QPen>

namespace pellisar {

struct WaveformPalette {
    QBrush background;
    QPen center_line;      // dashed
    QPen dim_text;
    QPen text;
    QPen envelope;         // width WF_LINE_WIDTH; the raster scales it per device pixel
    QBrush envelope_brush;
    QBrush loop_fill;
    QPen loop_border;      // dashed
    QBrush loop_flag;
    QBrush selection;
    QPen cursor;
    QBrush drop_preview;
    QPen drop_edge;
    QPen marker;
    QBrush marker_brush;
    QPen playhead;
    QFont status_font;
    QFont ruler_font;      // monospace at round(WF_RULER_FONT_PX × chrome scale)
    QFont level_font;      // monospace at round(WF_DB_FONT_PX × chrome scale)
    int ruler_font_px = 9;
    int level_font_px = 9;
};

// The palette at `chrome_scale` (at least 1) from the live entries.
WaveformPalette build_waveform_palette(double chrome_scale);

}  // namespace pellisar
