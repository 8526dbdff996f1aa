#pragma once
// The node window's chrome metrics: the scale that grows header, footer and padding
// with the window's height, and the whole-pixel sizes derived from it.

namespace pellisar {

// height / 260, clamped to 1.0..2.0.
double node_chrome_scale(double height);

// The pixel metrics at one chrome scale, each the base value × scale rounded to the
// nearest whole number (ties to even), plus the unrounded footer quantities.
struct NodeChrome {
    double scale = 1.0;
    double header_h = 16;
    double footer_h = 16;
    double gap = 6;        // waveform to footer, slider to scroll bar
    double pad = 6;        // body padding
    double cell_w = 30;    // header cell
    double icon = 12;
    double title_pad = 10;
    double slider_w = 110;
    int font_px = 10;      // title, meta and readout fonts
    double readout_pad = 10;     // unrounded: 10·s
    double scroll_min_w = 44;    // unrounded: 44·s
    double scroll_hard_min_w = 24;  // unrounded: 24·s
};

NodeChrome node_chrome(double scale);

}  // namespace pellisar
