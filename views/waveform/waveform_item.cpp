#include "waveform/waveform_item.h"

#include <QPaintDevice>
#include <QPainter>
#include <QStyleOptionGraphicsItem>

#include <algorithm>
#include <cmath>

#include "app_constants/services_constants.h"
#include "nodes/wave_document.h"
#include "waveform/raster_budget.h"
#include "waveform/waveform_constants.h"
#include "waveform/waveform_signals.h"

namespace pellisar {
namespace {

constexpr double CHROME_SCALE_EPSILON = 1e-9;
constexpr double MIN_PAINTER_SCALE = 0.05;

const QString& loading_text() {
    static const QString text = QStringLiteral("Loading\u2026");
    return text;
}

const QString& empty_file_text() {
    static const QString text = QStringLiteral("Empty file");
    return text;
}

// Device pixels per item unit along x: the painter's horizontal scale (at least 0.05)
// times the device's pixel ratio, 1.0 without a device.
double device_scale_of(const QPainter& painter) {
    const QTransform& t = painter.worldTransform();
    const double scale = std::max(MIN_PAINTER_SCALE, std::hypot(t.m11(), t.m12()));
    const QPaintDevice* device = painter.device();
    return scale * (device ? device->devicePixelRatioF() : 1.0);
}

}  // namespace

WaveformItem::WaveformItem(int node_id, WaveformSignals* hub, QGraphicsItem* parent)
    : QGraphicsItem(parent), node_id(node_id), _signals(hub), _status_text(loading_text()),
      _time_mode(QString::fromLatin1(TIME_MODE_HMS)) {
    setAcceptHoverEvents(true);
    // A neighbour's repaint over this plot then blits it instead of drawing the raster,
    // the ruler's texts and the overlays again; any change of its own repaints it whole.
    setCacheMode(DeviceCoordinateCache);
    _rebuild_palette();
}

WaveformItem::~WaveformItem() {
    RasterBudget::shared().forget(this);
    leave_document();
}

// The subscription knows whether the document still lives (a scene may be torn down
// after its documents), so leaving never touches a document that is gone.
void WaveformItem::leave_document() { _subscription.reset(); }

// ---- state ----

void WaveformItem::set_size(double width, double height) {
    prepareGeometryChange();
    _width = std::max(1.0, width);
    _height = std::max(1.0, height);
    _invalidate_raster();
    update();
}

void WaveformItem::set_chrome_scale(double scale) {
    const double s = std::isfinite(scale) ? std::max(1.0, scale) : 1.0;
    if (std::abs(s - _chrome_scale) <= CHROME_SCALE_EPSILON) return;
    _chrome_scale = s;
    _rebuild_palette();
    update();
}

void WaveformItem::set_document(WaveDocument* doc) {
    leave_document();
    _doc = doc;
    if (_doc) {
        _subscription =
            _doc->subscribe([this](std::string_view event, const EventValues&) { on_document_event(event); });
    }
    _invalidate_raster();
    update();
}

void WaveformItem::set_scan_text(std::optional<QString> text) {
    if (text == _scan_text) return;
    _scan_text = std::move(text);
    update();
}

void WaveformItem::set_time_mode(const QString& mode) {
    const QString m = mode == QLatin1String(TIME_MODE_SAMPLES) ? mode : QString::fromLatin1(TIME_MODE_HMS);
    if (m == _time_mode) return;
    _time_mode = m;
    update();
}

void WaveformItem::set_playhead(std::optional<int64_t> frame) {
    if (frame == _playhead) return;
    _playhead = frame;
    update();
}

void WaveformItem::set_drop_preview(std::optional<int64_t> frame, int64_t length) {
    const int64_t len = frame ? length : 0;
    if (frame == _drop_frame && len == _drop_length) return;
    _drop_frame = frame;
    _drop_length = len;
    update();
}

std::optional<std::pair<int64_t, int64_t>> WaveformItem::drop_preview() const {
    if (!_drop_frame) return std::nullopt;
    return std::make_pair(*_drop_frame, _drop_length);
}

void WaveformItem::_invalidate_raster() {
    _raster = QImage();
    _raster_key.reset();
    RasterBudget::shared().forget(this);
}

void WaveformItem::_rebuild_palette() {
    ++_palette_epoch;
    _palette = build_waveform_palette(_chrome_scale);
    _invalidate_raster();
}

void WaveformItem::on_document_event(std::string_view event) {
    if (event == EV_DIRTY) return;
    if (event == EV_DATA || event == EV_VIEW) _invalidate_raster();
    update();
}

// ---- painting ----

QRectF WaveformItem::boundingRect() const { return QRectF(0.0, 0.0, _width, _height); }

void WaveformItem::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) {
    QPainter& p = *painter;
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(Qt::NoPen);
    p.setBrush(_palette.background);
    p.drawRoundedRect(boundingRect(), WF_BACKGROUND_RADIUS, WF_BACKGROUND_RADIUS);
    if (!_doc) {
        paint_status(p, _status_text);
    } else if (_doc->frames() <= 0) {
        paint_status(p, empty_file_text());
    } else {
        const WaveformLayout l = layout();
        paint_raster(p, l.plot, device_scale_of(p));
        paint_ruler(p, l);
        paint_gutter(p, l);
        paint_overlays(p, l);
        if (_scan_text) paint_status(p, *_scan_text);
    }
    p.restore();
}

void WaveformItem::paint_status(QPainter& p, const QString& text) const {
    p.setPen(_palette.dim_text);
    p.setFont(_palette.status_font);
    p.drawText(boundingRect(), Qt::AlignCenter, text);
}

void WaveformItem::paint_raster(QPainter& p, const QRectF& plot, double device_scale) {
    // One content snapshot for the key and the picture; its coverage is read before
    // the columns, so a scan step published meanwhile only renders once more.
    const SegmentListPtr content = _doc->content();
    const RasterKey key = make_raster_key(_doc->version(), _doc->view(), peak_coverage(*content), _width, _height,
                                          device_scale, _palette_epoch);
    if (_raster.isNull() || _raster_key != key) {
        const QSize pixels(std::max(1, int(std::nearbyint(plot.width() * device_scale))),
                           std::max(1, int(std::nearbyint(plot.height() * device_scale))));
        // The key is stored only once the image is complete.
        QImage image = render_envelope(*content, _doc->view(), pixels, device_scale, _palette);
        _raster = std::move(image);
        _raster_key = key;
    }
    p.drawImage(plot, _raster);
    RasterBudget::shared().drawn(this, _raster.sizeInBytes(), [this] {
        _raster = QImage();
        _raster_key.reset();
    });
}

}  // namespace pellisar
