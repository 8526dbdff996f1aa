#pragma once
// The toolbar's level display: one row per channel, a peak bar with the RMS bar inside
// and a peak-hold line, one latched clip light and a column of each channel's highest
// peak. A pure display: the host feeds linear levels and resets it; nothing moves between
// updates. The fall-off is timed against a clock, not counted in updates, so it looks the
// same however often levels arrive. GUI thread only.

#include <QBrush>
#include <QFont>
#include <QPen>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

#include "meter/meter_ballistics.h"
#include "theme/theme_hooks.h"

namespace pellisar {

class LevelMeter : public QWidget, public ThemeHook, public PaletteHook {
    Q_OBJECT

public:
    // Seconds on a monotonic clock.
    using Clock = std::function<double()>;

    // At least one channel; every level at the floor, clip light off.
    explicit LevelMeter(int channels = 2, QWidget* parent = nullptr);

    // Replaces the steady clock (tests drive the fall-off with their own).
    void set_clock(Clock clock);

    // One update of linear levels per channel (1.0 is full scale). Entries beyond the
    // channel count are ignored; a missing entry counts as silence. The first update after
    // construction or reset applies no fall.
    void set_levels(const std::vector<double>& peaks, const std::vector<double>& rms);
    // Bars and hold lines to the floor; the clip light and the highest peaks stay.
    void reset();
    // Clip light off, every highest peak to the floor (a left click does this).
    void clear_clip();

    int channel_count() const { return static_cast<int>(_channels.size()); }
    const MeterChannel& channel(int index) const { return _channels.at(static_cast<std::size_t>(index)); }
    bool clip_latched() const { return _clip; }

    // Rebuilds pens, brushes and font from the live palette and repaints.
    void _rebuild_palette() override;
    void _apply_theme() override { _rebuild_palette(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void _paint_rows(QPainter& painter, const QRectF& bars) const;
    void _paint_readout(QPainter& painter, const QRectF& readout, double lane) const;
    void _paint_scale(QPainter& painter, const QRectF& bars) const;

    std::vector<MeterChannel> _channels;
    bool _clip = false;
    std::optional<double> _last_update;
    Clock _clock;

    QBrush _background;
    QPen _border;
    QPen _grid;
    QBrush _peak;
    QBrush _rms;
    QPen _hold;
    QBrush _clip_lit;
    QBrush _clip_unlit;
    QPen _text;
    QFont _font;
};

}  // namespace pellisar
