/*
 * Shows audio levels as horizontal bars with hold lines, a clip light and peak figures. set_levels
 * converts linear input to dB, advances each channel by the time since the previous update and
 * requests a repaint; painting only reads that state. reset and clear_clip restart different parts
 * of it: the first the moving bars and the timing, the second the latched light and the maxima.
 * Colours and font are cached by _rebuild_palette, so a palette change shows only once that has
 * run.
 */
#include "meter/level_meter.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <chrono>
#include <utility>

#include "app_constants/app_constants.h"
#include "meter/meter_constants.h"
#include "meter/meter_layout.h"

namespace pellisar {

namespace {

double steady_seconds() {
    using namespace std::chrono;
    // Only differences between readings matter, so the clock's epoch plays no part.
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

double linear_at(const std::vector<double>& levels, std::size_t index) {
    return index < levels.size() ? levels[index] : 0.0;
}

}  // namespace

// At least one channel is kept because the painters divide the bar height by the channel count.
LevelMeter::LevelMeter(int channels, QWidget* parent)
    : QWidget(parent),
      _channels(static_cast<std::size_t>(std::max(1, channels)), MeterChannel::silent()),
      _clock(&steady_seconds) {
    setFixedHeight(METER_H);
    setMinimumWidth(METER_MIN_W);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
    setToolTip(QString::fromUtf8(METER_TOOLTIP));
    _rebuild_palette();
}

// An empty function restores the steady clock, since calling an empty std::function throws.
void LevelMeter::set_clock(Clock clock) { _clock = clock ? std::move(clock) : Clock(&steady_seconds); }

void LevelMeter::set_levels(const std::vector<double>& peaks, const std::vector<double>& rms) {
    const double now = _clock();
    // A clock that steps back gives 0 rather than a negative time, which would make the bars rise.
    // After 0.17 s the bars may fall by 2 dB.
    const double dt = _last_update ? std::max(0.0, now - *_last_update) : 0.0;
    _last_update = now;
    for (std::size_t i = 0; i < _channels.size(); ++i) {
        const double peak_db = _to_db(linear_at(peaks, i));
        _channels[i].advance(peak_db, _to_db(linear_at(rms, i)), now, dt);
        // -0.1 dB is about 0.989 linear. Quieter updates leave the light on until clear_clip turns
        // it off.
        if (peak_db >= METER_CLIP_DB) _clip = true;
    }
    update();
}

void LevelMeter::reset() {
    for (MeterChannel& channel : _channels) channel.silence();
    // Forgetting the time makes the next update's dt 0, so a long pause is not counted as fall.
    _last_update.reset();
    update();
}

void LevelMeter::clear_clip() {
    _clip = false;
    for (MeterChannel& channel : _channels) channel.maximum = METER_MIN_DB;
    update();
}

void LevelMeter::_rebuild_palette() {
    _background = QBrush(COLOR_BG_DEEP.color());
    _border = QPen(COLOR_BORDER_IDLE.color(), 1);
    _grid = QPen(COLOR_BORDER_IDLE.color(), 1, Qt::DotLine);
    _peak = QBrush(COLOR_METER_PEAK.color());
    _rms = QBrush(COLOR_METER_RMS.color());
    _hold = QPen(COLOR_METER_HOLD.color(), 1);
    _clip_lit = QBrush(COLOR_METER_CLIP.color());
    _clip_unlit = QBrush(COLOR_BG_DARK.color());
    _text = QPen(COLOR_TEXT_DEFAULT.color());
    _font = font_mono_px(METER_FONT_PX);
    update();
}

void LevelMeter::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const MeterGeometry g = meter_geometry(size());
    painter.setPen(_border);
    painter.setBrush(_background);
    painter.drawRect(g.frame);

    // The grid goes first so the bars cover it; the scale text comes last and stays on top of
    // both.
    painter.setPen(_grid);
    for (double db : METER_GRID_DB) {
        const double x = meter_x(g.bars, db);
        painter.drawLine(QPointF(x, g.bars.top()), QPointF(x, g.bars.bottom()));
    }
    _paint_rows(painter, g.bars);
    painter.fillRect(g.clip, _clip ? _clip_lit : _clip_unlit);
    // The readout column shares the bars' top and height, so this lane lines each figure up with
    // its row.
    _paint_readout(painter, g.readout, g.bars.height() / channel_count());
    _paint_scale(painter, g.bars);
}

void LevelMeter::_paint_rows(QPainter& painter, const QRectF& bars) const {
    const double lane = bars.height() / channel_count();
    // At the fixed height of 26 px the bar area is 23 px high: two channels get lanes of 11.5 px
    // and bars of 10.5 px, with the RMS bar in the middle half. A single channel needs no gap, and
    // with very many channels a bar still keeps 1 px.
    const double h = std::max(1.0, channel_count() > 1 ? lane - 1 : lane);
    for (int i = 0; i < channel_count(); ++i) {
        const MeterChannel& channel = _channels[static_cast<std::size_t>(i)];
        const double top = bars.top() + i * lane;
        const double peak_x = meter_x(bars, channel.peak);
        if (peak_x > bars.left()) painter.fillRect(QRectF(bars.left(), top, peak_x - bars.left(), h), _peak);
        const double rms_x = meter_x(bars, channel.rms);
        if (rms_x > bars.left())
            painter.fillRect(QRectF(bars.left(), top + h / 4, rms_x - bars.left(), h / 2), _rms);
        // A hold at the floor would leave a line at the left edge of a silent meter.
        if (channel.hold > METER_MIN_DB) {
            const double hold_x = meter_x(bars, channel.hold);
            painter.setPen(_hold);
            painter.drawLine(QPointF(hold_x, top), QPointF(hold_x, top + h));
        }
    }
}

void LevelMeter::_paint_readout(QPainter& painter, const QRectF& readout, double lane) const {
    painter.setPen(_text);
    painter.setFont(_font);
    for (int i = 0; i < channel_count(); ++i) {
        const QRectF cell(readout.left(), readout.top() + i * lane, readout.width(), lane);
        painter.drawText(cell, Qt::AlignRight | Qt::AlignVCenter,
                         meter_readout_text(_channels[static_cast<std::size_t>(i)].maximum));
    }
}

void LevelMeter::_paint_scale(QPainter& painter, const QRectF& bars) const {
    painter.setPen(_text);
    painter.setFont(_font);
    const double half_cell = METER_LABEL_CELL_W / 2.0;
    for (const ScaleLabel& label : meter_scale_labels(bars)) {
        const QRectF cell(label.x - half_cell, bars.top(), METER_LABEL_CELL_W, bars.height());
        painter.drawText(cell, Qt::AlignHCenter | Qt::AlignBottom, QString::number(static_cast<int>(label.db)));
    }
}

void LevelMeter::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    clear_clip();
    event->accept();
}

}  // namespace pellisar
