/*
 * Divides the meter from right to left into readout, clip cell and, in what remains, the bars, and
 * maps dB linearly onto the bar width. The scale labels use the same mapping, so they stand at
 * their levels.
 */
#include "meter/meter_layout.h"

#include <algorithm>

#include "meter/meter_constants.h"

namespace pellisar {

namespace {

constexpr double SCALE_SPAN_DB = METER_MAX_DB - METER_MIN_DB;
constexpr double NO_LABEL_YET = -99.0;  // the first label is never crowded
constexpr double LABEL_GAP = 2.0;

}  // namespace

MeterGeometry meter_geometry(QSize size) {
    MeterGeometry g;
    g.frame = QRectF(0.5, 0.5, size.width() - 1, size.height() - 1);
    const double inner_top = g.frame.top() + 1;
    const double inner_height = g.frame.height() - 2;
    g.readout = QRectF(g.frame.right() - METER_READOUT_W, inner_top, METER_READOUT_W - 1, inner_height);
    g.clip = QRectF(g.readout.left() - METER_CLIP_W, inner_top, METER_CLIP_W - 1, inner_height);
    // A widget 140 px wide leaves 87 px for the bars; the lower limit keeps the width positive in
    // a tiny widget.
    g.bars = QRectF(g.frame.left() + 1, inner_top, std::max(1.0, g.clip.left() - g.frame.left() - 2), inner_height);
    return g;
}

double meter_x(const QRectF& bars, double db) {
    const double clamped = std::clamp(db, METER_MIN_DB, METER_MAX_DB);
    // -30 dB lies halfway along the bars.
    return bars.left() + (clamped - METER_MIN_DB) / SCALE_SPAN_DB * bars.width();
}

std::vector<ScaleLabel> meter_scale_labels(const QRectF& bars) {
    std::vector<ScaleLabel> labels;
    if (bars.width() < METER_LABEL_MIN_W) return labels;
    const double half_cell = METER_LABEL_CELL_W / 2.0;
    double last_right = bars.left() + NO_LABEL_YET;
    for (double db : METER_LABEL_DB) {
        const double x = meter_x(bars, db);
        // In 150 px, -12 sits at 120 and its cell ends at 130; the cell of -6 would start at 125,
        // short of the required 132, so it is skipped. From 220 px on it fits.
        if (x - half_cell < last_right + LABEL_GAP) continue;
        labels.push_back({db, x});
        last_right = x + half_cell;
    }
    return labels;
}

QString meter_readout_text(double maximum_db) {
    if (maximum_db <= METER_MIN_DB) return QString::fromUtf8("\u2014");
    return QString::asprintf("%+.1f", maximum_db);
}

}  // namespace pellisar
