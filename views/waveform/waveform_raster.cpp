#include "waveform/waveform_raster.h"

#include <QLineF>
#include <QPainter>
#include <QPainterPath>
#include <QPointF>

#include <algorithm>
#include <cmath>
#include <vector>

#include "app_constants/waveform_constants.h"
#include "sample_store/segment_list.h"
#include "waveform/waveform_palette.h"

namespace pellisar {
namespace {

double round_to(double value, double scale) { return std::nearbyint(value * scale) / scale; }

// The lanes of the image, in device pixels.
struct LaneGeometry {
    int channels = 1;
    double gap = 0.0;
    double height = 1.0;
    double half_amplitude = 0.5;

    double center(int c) const { return c * (height + gap) + height / 2.0; }
};

// A finite sample value limited to well past the image, so the raster engine never
// sees coordinates it cannot hold while the picture stays the same.
float drawable(float v, float limit) {
    if (!std::isfinite(v)) return 0.0f;
    return std::clamp(v, -limit, limit);
}

void draw_center_lines(QPainter& p, const LaneGeometry& lanes, int width, const WaveformPalette& palette) {
    p.setPen(palette.center_line);
    for (int c = 0; c < lanes.channels; ++c) p.drawLine(QLineF(0.0, lanes.center(c), width, lanes.center(c)));
}

void draw_columns(QPainter& p, const SegmentList& content, FrameRange view, int width, const LaneGeometry& lanes,
                  float limit) {
    const ColumnMinMax mm = content.column_minmax(view.start, view.end, width);
    const int64_t columns = std::min<int64_t>(width, mm.maxs.frames());
    std::vector<QLineF> lines(static_cast<size_t>(columns));
    for (int c = 0; c < lanes.channels && c < mm.maxs.channels(); ++c) {
        const double cy = lanes.center(c);
        const float* lo = mm.mins.row(c);
        const float* hi = mm.maxs.row(c);
        for (int64_t i = 0; i < columns; ++i) {
            const double top = cy - drawable(hi[i], limit) * lanes.half_amplitude;
            const double bottom = std::max(cy - drawable(lo[i], limit) * lanes.half_amplitude, top + 1.0);
            const double x = double(i) + 0.5;
            lines[size_t(i)] = QLineF(x, top, x, bottom);
        }
        p.drawLines(lines.data(), int(lines.size()));
    }
}

void draw_samples(QPainter& p, const SegmentList& content, FrameRange view, int width, const LaneGeometry& lanes,
                  float limit, double dot_radius, const WaveformPalette& palette) {
    const Block samples = content.read(view.start, view.end);
    const int64_t n = samples.frames();
    if (n <= 0) return;
    const double px_per_sample = double(width) / double(view.length());
    std::vector<QPointF> points(static_cast<size_t>(n));
    for (int c = 0; c < lanes.channels && c < samples.channels(); ++c) {
        const double cy = lanes.center(c);
        const float* row = samples.row(c);
        for (int64_t i = 0; i < n; ++i)
            points[size_t(i)] = QPointF((double(i) + 0.5) * px_per_sample, cy - drawable(row[i], limit) * lanes.half_amplitude);
        if (n >= 2) p.drawPolyline(points.data(), int(n));
        if (dot_radius > 0.0) {
            QPainterPath dots;
            for (const QPointF& pt : points) dots.addEllipse(pt, dot_radius, dot_radius);
            p.fillPath(dots, palette.envelope_brush);
        }
    }
}

}  // namespace

RasterKey make_raster_key(int64_t version, FrameRange view, double width, double height, double device_scale,
                          int64_t palette_epoch) {
    return {version, view, round_to(width, 100.0), round_to(height, 100.0), round_to(device_scale, 1000.0),
            palette_epoch};
}

EnvelopeRegime envelope_regime(double frames_per_device_px) {
    if (frames_per_device_px >= WF_SAMPLE_VIEW_FPP) return EnvelopeRegime::columns;
    if (frames_per_device_px >= WF_DOT_VIEW_FPP) return EnvelopeRegime::lines;
    return EnvelopeRegime::dots;
}

QImage render_envelope(const SegmentList& content, FrameRange view, QSize pixels, double device_scale,
                       const WaveformPalette& palette) {
    QImage image(pixels.expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
    if (image.isNull()) return image;  // more pixels than an image can hold: nothing drawn
    image.fill(Qt::transparent);
    const int64_t span = view.length();
    if (span <= 0) return image;

    const int pw = image.width();
    const int ph = image.height();
    LaneGeometry lanes;
    lanes.channels = std::max(1, content.channels());
    lanes.gap = WF_LANE_GAP * device_scale;
    lanes.height = (double(ph) - lanes.gap * double(lanes.channels - 1)) / double(lanes.channels);
    lanes.half_amplitude = lanes.height * 0.5 * WF_AMP_SCALE;
    const float limit = float(double(ph) / std::max(lanes.half_amplitude, 1e-9) + 2.0);

    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, true);
    draw_center_lines(p, lanes, pw, palette);

    QPen pen = palette.envelope;
    pen.setWidthF(std::max(1.0, palette.envelope.widthF() * device_scale));
    p.setPen(pen);
    const EnvelopeRegime regime = envelope_regime(double(span) / double(pw));
    if (regime == EnvelopeRegime::columns) {
        draw_columns(p, content, view, pw, lanes, limit);
    } else {
        const double radius = regime == EnvelopeRegime::dots
                                  ? std::max(WF_SAMPLE_DOT_MIN_RADIUS, WF_SAMPLE_DOT_RADIUS * device_scale)
                                  : 0.0;
        draw_samples(p, content, view, pw, lanes, limit, radius, palette);
    }
    p.end();
    return image;
}

}  // namespace pellisar
