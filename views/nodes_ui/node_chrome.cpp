/*
 * Turns a window's height into one clamped scale, and that scale into the header, footer and
 * padding sizes that the node window's layout and painting share.
 */
#include "nodes_ui/node_chrome.h"

#include <algorithm>
#include <cmath>

#include "nodes_ui/node_constants.h"

namespace pellisar {

double node_chrome_scale(double height) {
    return std::clamp(height / NODE_CHROME_SCALE_REF, NODE_CHROME_SCALE_MIN, NODE_CHROME_SCALE_MAX);
}

NodeChrome node_chrome(double scale) {
    // In the default rounding mode ties go to the even number: at scale 1.25 the body padding 6
    // gives 7.5 and becomes 8, while the title font 10 gives 12.5 and becomes 12.
    const auto px = [scale](double base) { return std::nearbyint(base * scale); };
    NodeChrome c;
    c.scale = scale;
    c.header_h = px(NODE_HEADER_HEIGHT);
    c.footer_h = px(NODE_FOOTER_HEIGHT);
    c.gap = px(NODE_FOOTER_GAP);
    c.pad = px(NODE_BODY_PAD);
    c.cell_w = px(NODE_HEADER_CELL_W);
    c.icon = px(ICON_SIZE_XS);
    c.title_pad = px(NODE_TITLE_LEFT_PAD);
    c.slider_w = px(NODE_ZOOM_SLIDER_W);
    c.font_px = int(px(NODE_TITLE_FONT_PX));
    c.readout_pad = NODE_READOUT_PAD * scale;
    c.scroll_min_w = NODE_SCROLL_MIN_W * scale;
    c.scroll_hard_min_w = NODE_SCROLL_HARD_MIN_W * scale;
    return c;
}

}  // namespace pellisar
