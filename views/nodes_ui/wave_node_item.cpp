#include "nodes_ui/wave_node_item.h"

#include <QCursor>
#include <QGraphicsSceneHoverEvent>
#include <QGraphicsSceneMouseEvent>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <utility>

#include "app_constants/node_constants.h"
#include "app_constants/palette.h"
#include "app_constants/font_roles.h"
#include "helpers_app/duration_text.h"
#include "helpers_dsp/wav_codec/wav_writer.h"
#include "nodes/wave_document.h"
#include "nodes_ui/node_signals.h"
#include "waveform/waveform_item.h"

namespace pellisar {

QString save_cell_state_name(SaveCellState state) {
    switch (state) {
        case SaveCellState::clean: return QStringLiteral("clean");
        case SaveCellState::dirty: return QStringLiteral("dirty");
        case SaveCellState::untitled: return QStringLiteral("untitled");
        case SaveCellState::hidden: break;
    }
    return QStringLiteral("hidden");
}

namespace {

QSizeF at_least_minimum(double width, double height) {
    return QSizeF(std::max(width, NODE_MIN_W), std::max(height, NODE_MIN_H));
}

QString known_time_mode(const QString& mode) {
    for (const char* known : TIME_MODES)
        if (mode == QLatin1String(known)) return mode;
    return QString::fromLatin1(NODE_TIME_MODE_DEFAULT);
}

}  // namespace

WaveNodeItem::WaveNodeItem(int id, const QString& label, NodeSignals& hub, WaveformSignals* wave_signals,
                           double width, double height, QGraphicsItem* parent)
    : QGraphicsItem(parent), node_id(id), node_signals(hub), title(label),
      time_mode(QString::fromLatin1(NODE_TIME_MODE_DEFAULT)), _size(at_least_minimum(width, height)) {
    setFlags(ItemIsMovable | ItemIsSelectable | ItemSendsGeometryChanges);
    setAcceptHoverEvents(true);
    setZValue(Z_NODE);
    setCacheMode(DeviceCoordinateCache);
    waveform = new WaveformItem(node_id, wave_signals, this);
    waveform->set_parent_cursor_clear([this] { set_node_cursor(std::nullopt); });
    build_footer();
    apply_chrome(true);
    _layout_child();
}

WaveNodeItem::~WaveNodeItem() { unsubscribe(); }

// ---- document ----

void WaveNodeItem::set_document(WaveDocument& document) {
    unsubscribe();
    doc = &document;
    is_loading = false;
    refresh_header();
    _listener = doc->add_listener([this](std::string_view event, const EventValues& values) {
        on_document_event(event, values);
    });
    waveform->set_document(doc);
    set_footer_enabled(true);
    sync_footer();
    refresh_readout();
    _layout_child();
    update();
}

void WaveNodeItem::detach_document() {
    if (!doc) return;
    unsubscribe();
    doc = nullptr;
    is_loading = true;
    waveform->set_document(nullptr);
    set_footer_enabled(false);
    layout_footer();
    update();
}

void WaveNodeItem::unsubscribe() {
    if (doc && _listener) doc->remove_listener(_listener);
    _listener.reset();
}

void WaveNodeItem::refresh_header() {
    if (!doc) return;
    title = QString::fromStdString(doc->name());
    tooltip_path = doc->is_untitled() ? QString() : QString::fromStdString(doc->path()->string());
    meta_text = QString::fromStdString(describe_format(doc->fmt())) + QString::fromUtf8(NODE_META_SEPARATOR) +
                QString::fromStdString(fmt_duration(doc->frames(), doc->sample_rate(), TIME_MODE_HMS));
    _dirty = doc->dirty();
    update();
}

void WaveNodeItem::on_document_event(std::string_view event, const EventValues& values) {
    if (event == EV_DIRTY) {
        _dirty = values.dirty.value_or(doc->dirty());
        update();
    } else if (event == EV_DATA) {
        refresh_header();
        sync_footer();
        refresh_readout();
    } else if (event == EV_VIEW) {
        sync_footer();
    } else if (event == EV_SELECTION || event == EV_CURSOR) {
        refresh_readout();
    }
}

void WaveNodeItem::set_scanning(bool scanning, double fraction) {
    fraction = std::clamp(fraction, 0.0, 1.0);
    if (scanning == is_scanning && std::abs(fraction - _scan_fraction) < NODE_SCAN_MIN_STEP) return;
    is_scanning = scanning;
    _scan_fraction = fraction;
    if (scanning) {
        const QString pct = QString::asprintf("%.0f", fraction * 100.0);
        waveform->set_scan_text(QString::fromUtf8(SCAN_STATUS_FMT).replace(QStringLiteral("{pct}"), pct));
    } else {
        waveform->set_scan_text(std::nullopt);
    }
    update();
}

void WaveNodeItem::set_time_mode(const QString& mode) {
    const QString known = known_time_mode(mode);
    if (known == time_mode) return;
    time_mode = known;
    waveform->set_time_mode(time_mode);
    refresh_readout();
}

// ---- geometry and presentation ----

void WaveNodeItem::set_size(double width, double height) {
    const QSizeF size = at_least_minimum(width, height);
    if (size == _size) return;
    prepareGeometryChange();
    _size = size;
    apply_chrome(false);
    _layout_child();
    update();
}

void WaveNodeItem::apply_chrome(bool force) {
    const double scale = node_chrome_scale(_size.height());
    const bool changed = force || std::abs(scale - _chrome.scale) > 1e-9;
    _chrome = node_chrome(scale);
    if (!changed) return;
    _title_font = font_header_px(_chrome.font_px, true);
    _meta_font = font_app_px(_chrome.font_px);
    apply_footer_styles();
    waveform->set_chrome_scale(scale);
}

QRectF WaveNodeItem::visible_face_scene_rect() const { return mapRectToScene(body_rect()); }

void WaveNodeItem::_layout_child() {
    const NodeChrome& c = _chrome;
    waveform->setPos(c.pad, c.header_h + c.pad);
    waveform->set_size(width() - 2 * c.pad, height() - c.header_h - 2 * c.pad - c.footer_h - c.gap);
    layout_footer();
}

void WaveNodeItem::set_full_bleed(bool on) {
    if (on == _full_bleed) return;
    _full_bleed = on;
    setFlag(ItemIsMovable, !on);
    setFlag(ItemIsSelectable, !on);
    if (on) {
        setSelected(false);
        _resize.reset();
    }
    _shadow.drop();
    update();
}

double WaveNodeItem::path_radius() const { return double(NODE_CORNER_RADIUS.get()); }

QPainterPath WaveNodeItem::body_path() const {
    QPainterPath path;
    path.addRoundedRect(body_rect(), path_radius(), path_radius());
    return path;
}

QRectF WaveNodeItem::boundingRect() const {
    return QRectF(-NODE_SHADOW_BLUR, -NODE_SHADOW_BLUR, width() + 2 * NODE_SHADOW_BLUR,
                  height() + 2 * NODE_SHADOW_BLUR + NODE_SHADOW_Y_OFFSET);
}

QPainterPath WaveNodeItem::shape() const { return body_path(); }

// ---- header cells ----

SaveCellState WaveNodeItem::save_cell_state() const {
    if (!doc || is_loading || is_scanning) return SaveCellState::hidden;
    if (doc->is_untitled()) return SaveCellState::untitled;
    return _dirty ? SaveCellState::dirty : SaveCellState::clean;
}

QString WaveNodeItem::save_cell_tooltip() const {
    switch (save_cell_state()) {
        case SaveCellState::clean: return QString::fromUtf8(NODE_SAVE_TIP_CLEAN);
        case SaveCellState::dirty: return QString::fromUtf8(NODE_SAVE_TIP_DIRTY);
        case SaveCellState::untitled: return QString::fromUtf8(NODE_SAVE_TIP_UNTITLED);
        case SaveCellState::hidden: break;
    }
    return {};
}

QString WaveNodeItem::title_text() const {
    if (is_loading) return title + QString::fromUtf8(NODE_LOADING_SUFFIX);
    if (is_scanning) {
        const QString scan = waveform->scan_text().value_or(QString());
        return title + QLatin1String(" (") + scan + QLatin1Char(')');
    }
    return _dirty ? title + QLatin1String(NODE_DIRTY_MARK) : title;
}

QRectF WaveNodeItem::close_cell_rect() const {
    return QRectF(width() - _chrome.cell_w, 0, _chrome.cell_w, _chrome.header_h);
}

QRectF WaveNodeItem::save_cell_rect() const {
    return QRectF(width() - 2 * _chrome.cell_w, 0, _chrome.cell_w, _chrome.header_h);
}

QRectF WaveNodeItem::grip_rect() const {
    return QRectF(width() - NODE_RESIZE_GRIP_PX, height() - NODE_RESIZE_GRIP_PX, NODE_RESIZE_GRIP_PX,
                  NODE_RESIZE_GRIP_PX);
}

// ---- mouse ----

void WaveNodeItem::mousePressEvent(QGraphicsSceneMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QGraphicsItem::mousePressEvent(event);
    const QPointF pos = event->pos();
    _press_consumed = false;
    if (close_cell_rect().contains(pos)) {
        _press_consumed = true;
        emit node_signals.close_requested(node_id);
        return event->accept();
    }
    const SaveCellState save = save_cell_state();
    if (save != SaveCellState::hidden && save_cell_rect().contains(pos)) {
        // Consumed even when clean, so the press neither selects nor moves the window.
        _press_consumed = true;
        if (save != SaveCellState::clean) emit node_signals.save_requested(node_id);
        return event->accept();
    }
    if (can_resize() && grip_rect().contains(pos)) {
        _resize = ResizeDrag{event->scenePos(), _size};
        return event->accept();
    }
    emit node_signals.activated(node_id);
    QGraphicsItem::mousePressEvent(event);
}

void WaveNodeItem::mouseMoveEvent(QGraphicsSceneMouseEvent* event) {
    if (_press_consumed) return event->accept();
    if (!_resize) return QGraphicsItem::mouseMoveEvent(event);
    const QPointF moved = event->scenePos() - _resize->press_scene_pos;
    set_size(_resize->start_size.width() + moved.x(), _resize->start_size.height() + moved.y());
    event->accept();
}

void WaveNodeItem::mouseReleaseEvent(QGraphicsSceneMouseEvent* event) {
    if (std::exchange(_press_consumed, false)) return event->accept();  // Qt would select on release
    if (!_resize) return QGraphicsItem::mouseReleaseEvent(event);
    _resize.reset();
    update_hover(event->pos());
    emit node_signals.resized(node_id, width(), height());
    event->accept();
}

// ---- hover, cursor and tooltip ----

void WaveNodeItem::set_node_cursor(std::optional<Qt::CursorShape> shape) {
    if (!shape) {
        if (hasCursor()) unsetCursor();
        return;
    }
    if (!hasCursor() || cursor().shape() != *shape) setCursor(*shape);
}

void WaveNodeItem::update_hover(QPointF pos) {
    const bool on_header = pos.y() <= _chrome.header_h;
    const bool save_shown = save_cell_state() != SaveCellState::hidden;
    const bool on_save = on_header && save_shown && save_cell_rect().contains(pos);
    if (can_resize() && grip_rect().contains(pos)) {
        set_node_cursor(Qt::SizeFDiagCursor);
    } else if (!boundingRect().contains(pos) || !on_header) {
        set_node_cursor(std::nullopt);
    } else if (close_cell_rect().contains(pos) || on_save) {
        set_node_cursor(Qt::PointingHandCursor);
    } else {
        set_node_cursor(Qt::SizeAllCursor);
    }
    const QString tip = !on_header ? QString() : on_save ? save_cell_tooltip() : tooltip_path;
    if (toolTip() != tip) setToolTip(tip);
}

void WaveNodeItem::hoverEnterEvent(QGraphicsSceneHoverEvent* event) { update_hover(event->pos()); }
void WaveNodeItem::hoverMoveEvent(QGraphicsSceneHoverEvent* event) { update_hover(event->pos()); }

void WaveNodeItem::hoverLeaveEvent(QGraphicsSceneHoverEvent*) {
    set_node_cursor(std::nullopt);
    if (!toolTip().isEmpty()) setToolTip(QString());
}

QVariant WaveNodeItem::itemChange(GraphicsItemChange change, const QVariant& value) {
    if (change == ItemPositionHasChanged) emit node_signals.moved(node_id, pos());
    if (change == ItemSelectedHasChanged) update();
    return QGraphicsItem::itemChange(change, value);
}

}  // namespace pellisar
