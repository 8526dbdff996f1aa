#pragma once
// Where the level meter draws: frame, highest-peak column, clip cell and bar area of a
// widget of a given size, a level's position on the scale, the scale labels that fit,
// and the text of the highest-peak column.

#include <QRectF>
#include <QSize>
#include <QString>

#include <vector>

namespace pellisar {

struct MeterGeometry {
    QRectF frame;    // (0.5, 0.5, W - 1, H - 1)
    QRectF readout;  // the highest-peak column at the right
    QRectF clip;     // the clip cell left of it
    QRectF bars;     // the bar area, the rest
};

MeterGeometry meter_geometry(QSize size);

// x of a level in the bar area, the level clamped to the scale.
double meter_x(const QRectF& bars, double db);

struct ScaleLabel {
    double db;
    double x;  // centre of its cell
};

// The labels drawn in order, each skipped when it would crowd the one before; none when
// the bar area is narrower than METER_LABEL_MIN_W.
std::vector<ScaleLabel> meter_scale_labels(const QRectF& bars);

// "—" at or below the floor, otherwise the level with its sign and one decimal ("+1.5",
// "-3.2") in ASCII signs.
QString meter_readout_text(double maximum_db);

}  // namespace pellisar
