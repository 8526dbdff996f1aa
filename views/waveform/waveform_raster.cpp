#include "waveform/waveform_raster.h"

#include <QColor>
#include <QLineF>
#include <QPainter>
#include <QPainterPath>
#include <QPointF>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <set>
#include <vector>

#include "sample_store/peak_pyramid.h"
#include "sample_store/segment_columns.h"
#include "sample_store/segment_list.h"
#include "waveform/waveform_constants.h"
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

// Source-over of a premultiplied colour at `coverage` onto one premultiplied pixel.
inline uint32_t blend_over(uint32_t dst, const float src[4], float coverage) {
    const float keep = 1.0f - src[3] / 255.0f * coverage;
    float out[4];
    for (int k = 0; k < 4; ++k) {
        const float d = float((dst >> (8 * k)) & 0xffu);
        out[k] = src[k] * coverage + d * keep;
    }
    uint32_t v = 0;
    for (int k = 0; k < 4; ++k) v |= uint32_t(std::min(255.0f, out[k] + 0.5f)) << (8 * k);
    return v;
}

// One pixel of the envelope at `coverage` (0 … 1 and beyond); an untouched pixel fully
// covered takes the ready colour `solid`.
inline void blend_pixel(uint32_t* px, const float src[4], uint32_t solid, double coverage) {
    if (coverage <= 0.0) return;
    if (coverage >= 1.0 && *px == 0u) *px = solid;
    else *px = blend_over(*px, src, float(std::min(1.0, coverage)));
}

// The pixel columns a vertical line of `width` centred at x = i + 0.5 touches, each with
// the fraction of its width the line covers.
struct ColumnSpan {
    int first = 0;
    int last = 0;  // inclusive
    double left = 0.0;
    double right = 0.0;

    double share(int x) const { return std::min(double(x + 1), right) - std::max(double(x), left); }
};

ColumnSpan column_span(int64_t i, double width, int image_width) {
    ColumnSpan span;
    span.left = double(i) + 0.5 - width / 2.0;
    span.right = double(i) + 0.5 + width / 2.0;
    span.first = std::max(0, int(std::floor(span.left)));
    span.last = std::min(image_width - 1, int(std::ceil(span.right)) - 1);
    return span;
}

// The columns of every lane, written straight into the image in one pass per lane:
// column i is a flat-capped line `line_width` device pixels wide at x = i + 0.5 from its
// top to its bottom, each pixel blended by the area the line covers there, exactly what
// a painter's line gives (wider lines overlap their neighbours and blend over them, as
// a painter's lines do). A painter would turn every pixel row of every column into a
// span of its own, so a full-height envelope would cost one rasterizer call per pixel;
// here it costs one blend.
void draw_columns(QImage& image, const SegmentList& content, FrameRange view, const LaneGeometry& lanes, float limit,
                  double line_width, const WaveformPalette& palette) {
    const int width = image.width();
    const int height = image.height();
    const ColumnMinMax mm = column_minmax(content, view.start, view.end, width);
    const int64_t columns = std::min<int64_t>(width, mm.maxs.frames());
    const QColor colour = palette.envelope_brush.color();
    const float alpha = float(colour.alphaF());
    // Premultiplied channels in the byte order of an ARGB32 pixel: blue, green, red, alpha.
    const float src[4] = {float(colour.blue()) * alpha, float(colour.green()) * alpha, float(colour.red()) * alpha,
                          255.0f * alpha};
    const uint32_t solid = blend_over(0u, src, 1.0f);  // a fully covered, still transparent pixel
    uchar* bits = image.bits();
    const qsizetype stride = image.bytesPerLine();
    std::vector<double> shares;  // of each pixel column a wide line touches
    for (int c = 0; c < lanes.channels && c < mm.maxs.channels(); ++c) {
        const double cy = lanes.center(c);
        const float* lo = mm.mins.row(c);
        const float* hi = mm.maxs.row(c);
        for (int64_t i = 0; i < columns; ++i) {
            const double top = cy - drawable(hi[i], limit) * lanes.half_amplitude;
            const double bottom = std::max(cy - drawable(lo[i], limit) * lanes.half_amplitude, top + 1.0);
            const int y0 = std::max(0, int(std::floor(top)));
            const int y1 = std::min(height, int(std::ceil(bottom)));
            const ColumnSpan span = column_span(i, line_width, width);
            if (span.first == span.last && span.share(span.first) >= 1.0) {
                // A line one pixel wide on its own pixel column: the common case, kept tight.
                for (int y = y0; y < y1; ++y) {
                    auto* px = reinterpret_cast<uint32_t*>(bits + qsizetype(y) * stride) + span.first;
                    blend_pixel(px, src, solid, std::min(double(y + 1), bottom) - std::max(double(y), top));
                }
                continue;
            }
            shares.clear();
            for (int x = span.first; x <= span.last; ++x) shares.push_back(span.share(x));
            for (int y = y0; y < y1; ++y) {
                const double rows = std::min(double(y + 1), bottom) - std::max(double(y), top);
                if (rows <= 0.0) continue;
                uint32_t* px = reinterpret_cast<uint32_t*>(bits + qsizetype(y) * stride) + span.first;
                for (const double share : shares) blend_pixel(px++, src, solid, rows * share);
            }
        }
    }
}

void draw_samples(QPainter& p, const SegmentList& content, FrameRange view, int width, const LaneGeometry& lanes,
                  float limit, double dot_radius, const QBrush& dot_brush) {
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
            p.fillPath(dots, dot_brush);
        }
    }
}

}  // namespace

RasterKey make_raster_key(int64_t version, FrameRange view, int64_t peak_coverage, double width, double height,
                          double device_scale, int64_t palette_epoch) {
    return {version,           view, peak_coverage, round_to(width, 100.0), round_to(height, 100.0),
            round_to(device_scale, 1000.0), palette_epoch};
}

int64_t peak_coverage(const SegmentList& content) {
    int64_t total = 0;
    std::set<const Store*> seen;
    const Store* previous = nullptr;
    for (const Segment& segment : *content.segments()) {
        const Store* store = segment.store.get();
        if (store == previous || !seen.insert(store).second) continue;
        previous = store;
        const std::shared_ptr<const PeakPyramid> pyramid = store->pyramid();
        if (!pyramid) continue;
        // Completion is published last, so it is read first.
        total += pyramid->complete() ? pyramid->frames() + 1 + pyramid->revision() : pyramid->covered_frames();
    }
    return total;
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

    const double line_width = std::max(1.0, palette.envelope.widthF() * device_scale);
    const EnvelopeRegime regime = envelope_regime(double(span) / double(pw));
    if (regime == EnvelopeRegime::columns) {
        p.end();  // the columns go straight into the pixels, over the centre lines
        draw_columns(image, content, view, lanes, limit, line_width, palette);
        return image;
    }
    // Samples are drawn opaque into a layer that is then laid on at the envelope's
    // alpha: Qt strokes a translucent polyline as an outline filled span by span (so
    // that its joints are not blended twice), an opaque cosmetic one with its fast line
    // stepper. The layer gives the same single-blended picture.
    QImage layer(image.size(), QImage::Format_ARGB32_Premultiplied);
    layer.fill(Qt::transparent);
    {
        QPainter lp(&layer);
        lp.setRenderHint(QPainter::Antialiasing, true);
        QColor opaque = palette.envelope.color();
        opaque.setAlpha(255);
        QPen pen(opaque, line_width);
        pen.setCapStyle(palette.envelope.capStyle());
        // The layer is in device pixels with no transform, so a cosmetic pen has the same width.
        pen.setCosmetic(true);
        lp.setPen(pen);
        const double radius = regime == EnvelopeRegime::dots
                                  ? std::max(WF_SAMPLE_DOT_MIN_RADIUS, WF_SAMPLE_DOT_RADIUS * device_scale)
                                  : 0.0;
        draw_samples(lp, content, view, pw, lanes, limit, radius, QBrush(opaque));
    }
    p.setOpacity(palette.envelope.color().alphaF());
    p.drawImage(0, 0, layer);
    p.end();
    return image;
}

}  // namespace pellisar
