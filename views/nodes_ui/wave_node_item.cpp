/*
 * Keeps one window in step with its document, the editor and the mouse. Document events enter
 * through on_document_event, which refreshes just the header, footer or readout that the event can
 * affect. Geometry flows one way: set_size stores the size, apply_chrome derives band heights and
 * fonts from it, and relayout places the plot and footer from those measures. A left press picks
 * its role once, as a cell press, a grip resize or a plain press, and the later moves and release
 * follow that choice through _press_consumed and _resize.
 */
#include "nodes_ui/wave_node_item.h"

#include <QCursor>
#include <QGraphicsSceneHoverEvent>
#include <QGraphicsSceneMouseEvent>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <utility>

#include "app_constants/palette.h"
#include "app_constants/font_roles.h"
#include "app_constants/services_constants.h"
#include "helpers_app/duration_text.h"
#include "helpers_app/path_text.h"
#include "helpers_dsp/wav_codec/wav_writer.h"
#include "nodes/wave_document.h"
#include "nodes_ui/node_constants.h"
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
    // The hidden case breaks out to this line, so a value outside the enum also reads "hidden".
    return QStringLiteral("hidden");
}

namespace {

// Each side is raised on its own: with the 320 × 160 minimum, 100 × 500 becomes 320 × 500.
QSizeF at_least_minimum(double width, double height) {
    return QSizeF(std::max(width, NODE_MIN_W), std::max(height, NODE_MIN_H));
}

// Returns the mode unchanged if it is in TIME_MODES, else the default, so _time_mode holds a
// listed mode whatever a caller passes.
QString known_time_mode(const QString& mode) {
    for (const char* known : TIME_MODES)
        if (mode == QLatin1String(known)) return mode;
    return QString::fromLatin1(NODE_TIME_MODE_DEFAULT);
}

}  // namespace

WaveNodeItem::WaveNodeItem(int id, const QString& label, NodeSignals& hub, WaveformSignals* wave_signals,
                           double width, double height, QGraphicsItem* parent)
    : QGraphicsItem(parent), node_id(id), node_signals(hub), _title(label),
      _time_mode(QString::fromLatin1(NODE_TIME_MODE_DEFAULT)), _size(at_least_minimum(width, height)) {
    // Without ItemSendsGeometryChanges Qt would not report position changes to itemChange, and the
    // moved signal would never be emitted.
    setFlags(ItemIsMovable | ItemIsSelectable | ItemSendsGeometryChanges);
    setAcceptHoverEvents(true);
    setZValue(Z_NODE);
    // Qt reuses the cached picture until update() is called or the view's scale changes, so a
    // setter that alters something drawn has to call update() itself.
    setCacheMode(DeviceCoordinateCache);
    _waveform = new WaveformItem(node_id, wave_signals, this);
    _waveform->set_parent_cursor_clear([this] { set_node_cursor(std::nullopt); });
    // The order matters: apply_chrome styles the footer and scales the plot, so both must exist,
    // and relayout needs the measures apply_chrome has just stored. Forcing it sets the fonts even
    // if the default _chrome already has the right scale.
    build_footer();
    apply_chrome(true);
    relayout();
}

// The subscription's callback captures this window, so it is ended before anything else is torn
// down.
WaveNodeItem::~WaveNodeItem() { unsubscribe(); }

// ---- document ----

void WaveNodeItem::set_document(WaveDocument& document) {
    // The old subscription ends before _doc changes; otherwise an event from the old document
    // would be handled against the new one.
    unsubscribe();
    _doc = &document;
    _is_loading = false;
    refresh_header();
    _subscription = _doc->subscribe(
        [this](std::string_view event, const EventValues& values) { on_document_event(event, values); });
    _waveform->set_document(_doc);
    set_footer_enabled(true);
    sync_footer();
    refresh_readout();
    relayout();
    update();
}

void WaveNodeItem::detach_document() {
    if (!_doc) return;
    // on_document_event reads _doc without a null check, so listening must stop before the pointer
    // is cleared.
    unsubscribe();
    _doc = nullptr;
    _is_loading = true;
    _waveform->set_document(nullptr);
    set_footer_enabled(false);
    layout_footer();
    update();
}

void WaveNodeItem::unsubscribe() { _subscription.reset(); }

void WaveNodeItem::refresh_header() {
    if (!_doc) return;
    _title = printable_text(QString::fromStdString(_doc->name()));
    _tooltip_path = _doc->is_untitled() ? QString() : QString::fromStdString(_doc->path()->string());
    // The header's duration is fixed to TIME_MODE_HMS and does not follow _time_mode, which is why
    // set_time_mode leaves the header alone.
    _meta_text = QString::fromStdString(describe_format(_doc->fmt())) + QString::fromUtf8(NODE_META_SEPARATOR) +
                 QString::fromStdString(fmt_duration(_doc->frames(), _doc->sample_rate(), TIME_MODE_HMS));
    _dirty = _doc->dirty();
    update();
}

// New data can change length, format and name, so it refreshes all three parts; a view change
// touches the footer only, and a selection or cursor change the readout only. Other events are
// ignored.
void WaveNodeItem::on_document_event(std::string_view event, const EventValues& values) {
    if (event == EV_DIRTY) {
        _dirty = values.dirty.value_or(_doc->dirty());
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
    // The comparison is with the last accepted fraction, so small steps add up instead of being
    // lost: from 0.500, a call with 0.503 is skipped and one with 0.506 passes.
    if (scanning == _is_scanning && std::abs(fraction - _scan_fraction) < NODE_SCAN_MIN_STEP) return;
    _is_scanning = scanning;
    _scan_fraction = fraction;
    if (scanning) {
        const QString pct = QString::asprintf("%.0f", fraction * 100.0);
        _waveform->set_scan_text(QString::fromUtf8(SCAN_STATUS_FMT).replace(QStringLiteral("{pct}"), pct));
    } else {
        _waveform->set_scan_text(std::nullopt);
    }
    update();
}

void WaveNodeItem::set_time_mode(const QString& mode) {
    const QString known = known_time_mode(mode);
    // Compared after the fallback, so an unknown mode does nothing when the default is already in
    // use.
    if (known == _time_mode) return;
    _time_mode = known;
    _waveform->set_time_mode(_time_mode);
    refresh_readout();
}

// ---- geometry and presentation ----

void WaveNodeItem::set_size(double width, double height) {
    const QSizeF size = at_least_minimum(width, height);
    // Compared after clamping, so dragging on below the minimum costs no layout or repaint.
    if (size == _size) return;
    // boundingRect is computed from _size, so Qt must be told before the size changes or the
    // scene's index keeps the old bounds.
    prepareGeometryChange();
    _size = size;
    apply_chrome(false);
    relayout();
    update();
}

// The scale depends on height alone, so a resize in width only skips the costly part: new fonts,
// footer styles and plot scale.
void WaveNodeItem::apply_chrome(bool force) {
    const double scale = node_chrome_scale(_size.height());
    const bool changed = force || std::abs(scale - _chrome.scale) > 1e-9;
    _chrome = node_chrome(scale);
    if (!changed) return;
    _title_font = font_header_px(_chrome.font_px, true);
    _meta_font = font_app_px(_chrome.font_px);
    apply_footer_styles();
    _waveform->set_chrome_scale(scale);
}

QRectF WaveNodeItem::visible_face_scene_rect() const { return mapRectToScene(body_rect()); }

void WaveNodeItem::relayout() {
    const NodeChrome& c = _chrome;
    _waveform->setPos(c.pad, c.header_h + c.pad);
    // The plot gets what the bands leave over. With a pad of 8, header 28, footer 24 and gap 4, a
    // height of 260 leaves 260 - 28 - 16 - 24 - 4 = 188.
    _waveform->set_size(width() - 2 * c.pad, height() - c.header_h - 2 * c.pad - c.footer_h - c.gap);
    layout_footer();
}

void WaveNodeItem::set_full_bleed(bool on) {
    if (on == _full_bleed) return;
    _full_bleed = on;
    setFlag(ItemIsMovable, !on);
    setFlag(ItemIsSelectable, !on);
    if (on) {
        setSelected(false);
        // Ends a grip drag in progress without emitting resized; can_resize() is already false, so
        // no new one can start.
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

// One rectangle spans the full height and the other the full width, each inset by the radius on
// the other axis. For 720 × 260 and radius 10 they are 700 × 260 and 720 × 240, which together
// miss only the four corner squares. At full bleed both equal the body.
std::vector<QRectF> WaveNodeItem::opaque_rects() const {
    if (COLOR_BG_MID.color().alpha() != 255) return {};
    const double r = _full_bleed ? 0.0 : path_radius();
    const QRectF body = body_rect();
    return {body.adjusted(r, 0, -r, 0), body.adjusted(0, r, 0, -r)};
}

// Covers the shadow on every side, with extra room below for its downward offset. It does not
// depend on _full_bleed, so switching that needs no prepareGeometryChange.
QRectF WaveNodeItem::boundingRect() const {
    return QRectF(-NODE_SHADOW_BLUR, -NODE_SHADOW_BLUR, width() + 2 * NODE_SHADOW_BLUR,
                  height() + 2 * NODE_SHADOW_BLUR + NODE_SHADOW_Y_OFFSET);
}

// The body alone, so a press on the shadow falls through to whatever lies beneath.
QPainterPath WaveNodeItem::shape() const { return body_path(); }

// ---- header cells ----

SaveCellState WaveNodeItem::save_cell_state() const {
    if (!_doc || _is_loading || _is_scanning) return SaveCellState::hidden;
    // Tested before _dirty, so an untitled document shows "untitled" whether or not it has
    // changes.
    if (_doc->is_untitled()) return SaveCellState::untitled;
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

// Loading outranks scanning, and both outrank the dirty mark, so at most one suffix follows the
// title.
QString WaveNodeItem::title_text() const {
    if (_is_loading) return _title + QString::fromUtf8(NODE_LOADING_SUFFIX);
    if (_is_scanning) {
        const QString scan = _waveform->scan_text().value_or(QString());
        return _title + QLatin1String(" (") + scan + QLatin1Char(')');
    }
    return _dirty ? _title + QLatin1String(NODE_DIRTY_MARK) : _title;
}

QRectF WaveNodeItem::close_cell_rect() const {
    return QRectF(width() - _chrome.cell_w, 0, _chrome.cell_w, _chrome.header_h);
}

// Cells are measured from the right edge: at width 720 and cell width 30, save spans 660 to 690
// and close 690 to 720.
QRectF WaveNodeItem::save_cell_rect() const {
    return QRectF(width() - 2 * _chrome.cell_w, 0, _chrome.cell_w, _chrome.header_h);
}

// The grip keeps a constant size; unlike the cells it does not scale with the chrome.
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
        // Accepting without calling the base class makes this item the mouse grabber, so the moves
        // arrive here and Qt starts no window drag.
        _resize = ResizeDrag{event->scenePos(), _size};
        return event->accept();
    }
    emit node_signals.activated(node_id);
    QGraphicsItem::mousePressEvent(event);
}

// Qt delivers the second click of a double-click as this event, and the default turns it
// into another press: on the close and save cells that would ask to close or save twice.
void WaveNodeItem::mouseDoubleClickEvent(QGraphicsSceneMouseEvent* event) {
    const QPointF pos = event->pos();
    const bool on_save = save_cell_state() != SaveCellState::hidden && save_cell_rect().contains(pos);
    if (event->button() == Qt::LeftButton && (close_cell_rect().contains(pos) || on_save)) {
        // Set here too, so the release that follows the second click is swallowed like that of a
        // first press.
        _press_consumed = true;
        return event->accept();
    }
    QGraphicsItem::mouseDoubleClickEvent(event);
}

void WaveNodeItem::mouseMoveEvent(QGraphicsSceneMouseEvent* event) {
    if (_press_consumed) return event->accept();
    if (!_resize) return QGraphicsItem::mouseMoveEvent(event);
    // Measured from the press, not from the last move, so clamping leaves no drift: from 720 wide,
    // -500 stops at 320, and returning to -100 gives 620.
    const QPointF moved = event->scenePos() - _resize->press_scene_pos;
    set_size(_resize->start_size.width() + moved.x(), _resize->start_size.height() + moved.y());
    event->accept();
}

void WaveNodeItem::mouseReleaseEvent(QGraphicsSceneMouseEvent* event) {
    if (std::exchange(_press_consumed, false)) return event->accept();  // Qt would select on release
    if (!_resize) return QGraphicsItem::mouseReleaseEvent(event);
    // Cleared before the signal, so is_resizing() is already false for whoever receives resized.
    _resize.reset();
    // If the size stopped at the minimum, the pointer may now be off the grip and needs another
    // cursor.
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
    // The body has no tooltip, the save cell explains its state, and the rest of the header, close
    // cell included, shows the path.
    const QString tip = !on_header ? QString() : on_save ? save_cell_tooltip() : _tooltip_path;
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
    // The cached picture would otherwise keep showing the old selection state.
    if (change == ItemSelectedHasChanged) update();
    return QGraphicsItem::itemChange(change, value);
}

}  // namespace pellisar
