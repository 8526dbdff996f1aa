#pragma once
// The waveform item's layout as pure functions of its size, channel count and chrome
// scale: padding, the optional ruler strip, lanes, the level ladder and its gutter,
// and the plot rectangle every mapping, hit test and drawing uses. Each quantity
// depends only on those before it.

#include <QRectF>

#include <optional>
#include <vector>

#include "waveform/waveform_constants.h"

namespace pellisar {

struct LaneMetrics {
    double plot_height = 1.0;
    double lane_height = 1.0;
    double gap = 0.0;

    bool operator==(const LaneMetrics&) const = default;
};

struct WaveformLayout {
    double raw_plot_height = 1.0;
    double ruler_height = 0.0;
    LaneMetrics lanes;
    std::optional<std::vector<int>> ladder;  // absent: lanes too short for a level ladder
    double gutter_width = 0.0;
    QRectF plot;                             // the plot rectangle (draw_rect)
};

// The ruler strip's and the gutter's size at a chrome scale, rounded half to even.
double ruler_strip_height(double chrome_scale);
double db_gutter_strip_width(double chrome_scale);

// The height of one level label's box at a chrome scale: the level font's pixel size
// plus 4.
double db_label_box_height(double chrome_scale);

// The first of WF_DB_LADDERS whose marks (lane centre and each level's distance from
// it) lie at least `min_separation` apart, ascending; absent below WF_DB_MIN_LANE_H.
// The layout asks for WF_DB_MIN_SEPARATION, or the label box's height where the chrome
// scale makes the labels taller, so that no two labels overlap.
std::optional<std::vector<int>> db_ladder_for_lane(double lane_height, double min_separation = WF_DB_MIN_SEPARATION);

// The whole layout of an item of `width` × `height`; `channels` absent means no
// document.
WaveformLayout compute_waveform_layout(double width, double height, std::optional<int> channels,
                                       double chrome_scale);

}  // namespace pellisar
