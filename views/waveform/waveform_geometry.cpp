/*
 * Turns an item's size, channel count and chrome scale into pixel geometry, keeping no state
 * between calls. compute_waveform_layout works in one direction: it takes off the padding, decides
 * on the ruler, fixes the lane height, has db_ladder_for_lane choose the level marks for that
 * height, and last reserves the gutter and the plot rectangle. The order matters because the
 * gutter needs a ladder and the ladder needs the final lane height.
 */
#include "waveform/waveform_geometry.h"

#include <algorithm>
#include <cmath>

#include "waveform/waveform_constants.h"

namespace pellisar {

double ruler_strip_height(double chrome_scale) { return std::nearbyint(WF_RULER_H * chrome_scale); }

double db_gutter_strip_width(double chrome_scale) { return std::nearbyint(WF_DB_GUTTER_W * chrome_scale); }

double db_label_box_height(double chrome_scale) { return std::nearbyint(WF_DB_FONT_PX * chrome_scale) + 4.0; }

std::optional<std::vector<int>> db_ladder_for_lane(double lane_height, double min_separation) {
    // Written as a negated comparison so that a NaN height is turned away too.
    if (!(lane_height >= WF_DB_MIN_LANE_H)) return std::nullopt;
    const double half_amplitude = lane_height * 0.5 * WF_AMP_SCALE;
    // A lane of 100 has a half amplitude of 47.5, putting 12 dB at 11.9 and 6 dB at 23.8 from the
    // centre. With a separation of 14 every ladder holding 12 dB fails, and {6} is returned.
    for (const DbLadder& ladder : WF_DB_LADDERS) {
        std::vector<double> marks{0.0};
        for (int i = 0; i < ladder.count; ++i)
            marks.push_back(half_amplitude * std::pow(10.0, -ladder.levels[size_t(i)] / 20.0));
        std::sort(marks.begin(), marks.end());
        bool spaced = true;
        for (size_t i = 1; i < marks.size() && spaced; ++i) spaced = marks[i] - marks[i - 1] >= min_separation;
        if (spaced) return std::vector<int>(ladder.levels.begin(), ladder.levels.begin() + ladder.count);
    }
    return std::vector<int>{};
}

WaveformLayout compute_waveform_layout(double width, double height, std::optional<int> channels,
                                       double chrome_scale) {
    WaveformLayout out;
    out.raw_plot_height = std::max(1.0, height - 2.0 * WF_PADDING);
    const int n = channels ? std::max(1, *channels) : 1;
    const double gaps = WF_LANE_GAP * double(n - 1);
    if (channels) {
        const double strip = ruler_strip_height(chrome_scale);
        // The ruler is tested against the lanes it would leave. Two channels at height 100 and
        // scale 1 give (84 - 16 - 2) / 2 = 33, so it stays; at height 90 they give 28, so it goes
        // and the lanes grow to 36.
        const double trial_lane = (out.raw_plot_height - strip - gaps) / double(n);
        out.ruler_height = trial_lane >= WF_RULER_MIN_LANE_H ? strip : 0.0;
    }
    out.lanes.plot_height = std::max(1.0, out.raw_plot_height - out.ruler_height);
    out.lanes.lane_height = (out.lanes.plot_height - gaps) / double(n);
    out.lanes.gap = WF_LANE_GAP;
    out.ladder = db_ladder_for_lane(out.lanes.lane_height,
                                    std::max<double>(WF_DB_MIN_SEPARATION, db_label_box_height(chrome_scale)));
    if (channels && out.ladder) {
        const double inner = width - 2.0 * WF_PADDING;
        const double gutter = db_gutter_strip_width(chrome_scale);
        // At scale 1 the gutter of 34 needs an inner width of at least 136. A narrower item loses
        // the gutter but keeps its ladder.
        out.gutter_width = inner > 0.0 && gutter <= WF_DB_MAX_SHARE * inner ? gutter : 0.0;
    }
    const double left = WF_PADDING + out.gutter_width;
    const double top = WF_PADDING + out.ruler_height;
    out.plot = QRectF(left, top, std::max(1.0, width - WF_PADDING - left), std::max(1.0, height - WF_PADDING - top));
    return out;
}

}  // namespace pellisar
