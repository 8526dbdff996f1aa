// The node window's footer: the zoom slider and the scroll bar in proxies that never
// take focus, their sync with the document's view, and the readout beside them.

#include <QGraphicsProxyWidget>
#include <QScrollBar>
#include <QSlider>

#include <algorithm>
#include <climits>
#include <cmath>
#include <utility>

#include "helpers_app/duration_text.h"
#include "navigation/house_styles.h"
#include "nodes/wave_document.h"
#include "nodes_ui/node_constants.h"
#include "nodes_ui/node_readout.h"
#include "nodes_ui/wave_node_item.h"
#include "waveform/waveform_constants.h"
#include "waveform/waveform_item.h"

namespace pellisar {

namespace {

// A footer control inside its own proxy: never focused (the view's keys keep working
// after a click on it), sized freely by the layout, stacked above the plot.
QGraphicsProxyWidget* embed(QWidget* widget, QGraphicsItem* parent) {
    widget->setFocusPolicy(Qt::NoFocus);
    widget->setAttribute(Qt::WA_NoSystemBackground);
    widget->setMinimumSize(1, 1);
    widget->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    auto* proxy = new QGraphicsProxyWidget(parent);
    proxy->setWidget(widget);
    proxy->setFocusPolicy(Qt::NoFocus);
    proxy->setFlag(QGraphicsItem::ItemIsFocusable, false);
    proxy->setMinimumSize(1, 1);
    proxy->setZValue(Z_NODE_FOOTER);
    // A neighbour's repaint over this window then blits the control instead of running
    // its style again.
    proxy->setCacheMode(QGraphicsItem::DeviceCoordinateCache);
    return proxy;
}

int clamp_to_int(int64_t value) { return int(std::clamp<int64_t>(value, 0, INT_MAX)); }

}  // namespace

void WaveNodeItem::build_footer() {
    _slider = new QSlider(Qt::Horizontal);
    _slider->setRange(0, WF_ZOOM_SLIDER_STEPS);
    _slider->setToolTip(QString::fromUtf8(NODE_ZOOM_TIP_INITIAL));
    _scroll = new QScrollBar(Qt::Horizontal);
    _scroll->setToolTip(QString::fromUtf8(NODE_SCROLL_TIP));
    _slider_proxy = embed(_slider, this);
    _scroll_proxy = embed(_scroll, this);
    // The widgets live in their proxies, which are this item's children: the
    // connections end with them.
    QObject::connect(_slider, &QSlider::valueChanged, _slider, [this](int v) { on_slider_moved(v); });
    QObject::connect(_scroll, &QScrollBar::valueChanged, _scroll, [this](int v) { on_scroll_moved(v); });
    set_footer_enabled(false);
}

// Applying a style sheet (its parse and the polish) is about half of building a window,
// and a canvas of a thousand windows shows a few dozen of them: the sheets are made now
// and worn from the window's next paint, so a window never shown never pays for them.
void WaveNodeItem::apply_footer_styles() {
    _footer_sheets = FooterSheets{zoom_slider_qss(_chrome.scale), hscroll_qss(_chrome.scale)};
}

// The window paints before its children, so the controls never show without them.
void WaveNodeItem::style_footer_if_due() {
    if (!_footer_sheets) return;
    const FooterSheets sheets = std::move(*_footer_sheets);
    _footer_sheets.reset();
    _slider->setStyleSheet(sheets.slider);
    _scroll->setStyleSheet(sheets.scroll);
}

void WaveNodeItem::set_footer_enabled(bool on) {
    _slider->setEnabled(on);
    _scroll->setEnabled(on);
}

void WaveNodeItem::layout_footer() {
    const NodeChrome& c = _chrome;
    const double y = height() - c.pad - c.footer_h;
    const double slider_w = std::min(c.slider_w, (width() - 2 * c.pad) / 2);
    _slider_proxy->setGeometry(QRectF(c.pad, y, slider_w, c.footer_h));

    const double scroll_x = c.pad + slider_w + c.gap;
    const double available = std::max(0.0, width() - c.pad - scroll_x);
    ReadoutFit fit;
    if (_doc) {
        const QString widest =
            QString::fromStdString(fmt_duration(_doc->frames(), _doc->sample_rate(), _time_mode.toStdString()));
        fit = fit_readout(_readout_text, widest, available, c.scale, QFontMetricsF(_meta_font));
    }
    _readout_shown = fit.shown;
    _readout_rect = fit.width > 0 ? QRectF(width() - c.pad - fit.width, y, fit.width, c.footer_h) : QRectF();
    const double scroll_w = fit.width > 0 ? available - (fit.width + NODE_READOUT_GAP) : available;
    _scroll_proxy->setGeometry(QRectF(scroll_x, y, std::max(1.0, scroll_w), c.footer_h));
}

void WaveNodeItem::refresh_readout() {
    const QString text = pellisar::readout_text(_doc, _time_mode);
    if (text == _readout_text) return;
    _readout_text = text;
    layout_footer();
    update();
}

void WaveNodeItem::sync_footer() {
    if (!_doc) return;
    _syncing = true;
    _slider->setValue(int(std::nearbyint(_waveform->zoom_fraction() * WF_ZOOM_SLIDER_STEPS)));
    const int64_t span = _doc->view_frames();
    const int64_t last_start = std::max<int64_t>(0, _doc->frames() - span);
    // A scroll bar counts in int: files longer than that scroll in coarser steps.
    _scroll_unit = std::max<int64_t>(1, (last_start + INT_MAX - 1) / INT_MAX);
    _scroll->setRange(0, clamp_to_int(last_start / _scroll_unit));
    _scroll->setPageStep(clamp_to_int(std::max<int64_t>(1, span / _scroll_unit)));
    _scroll->setSingleStep(clamp_to_int(std::max<int64_t>(1, span / 10 / _scroll_unit)));
    _scroll->setValue(clamp_to_int(_doc->view().start / _scroll_unit));
    _slider->setToolTip(QString::fromUtf8(NODE_ZOOM_TIP_FMT).replace(QStringLiteral("{ratio}"),
                                                                      zoom_ratio_text(_waveform->frames_per_px())));
    _syncing = false;
}

void WaveNodeItem::on_slider_moved(int value) {
    if (!_doc || _syncing) return;
    _waveform->set_zoom_fraction(double(value) / WF_ZOOM_SLIDER_STEPS);
}

void WaveNodeItem::on_scroll_moved(int value) {
    if (!_doc || _syncing) return;
    // The last step reaches the file's end even when the unit does not divide it.
    const int64_t start = value >= _scroll->maximum() ? _doc->frames() : int64_t(value) * _scroll_unit;
    _waveform->scroll_to(start);
}

}  // namespace pellisar
