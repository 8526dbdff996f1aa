#pragma once
// Icon glyphs: each ICON_ entry is a glyph name of the icon font (Font Awesome 5 Free
// Solid) without its library prefix; shell/icons turns it into a tinted icon.

namespace pellisar {

// The icon font shipped below the resource folder.
inline constexpr char ASSET_ICON_FONT[] = "assets/fonts/fa-solid-900.ttf";
inline constexpr char ICON_FONT_FAMILY[] = "Font Awesome 5 Free";

// The log views' own glyphs (ICON_PIN, ICON_DETACH, ICON_CLEAR) are kept with the log's
// constants, the toolbar's with the toolbar's.

// Node window header and the open-file bar.
inline constexpr char ICON_NODE_CLOSE[] = "times";
// The log views, the toolbar and the node window header.
inline constexpr char ICON_COPY[] = "copy";
inline constexpr char ICON_SAVE[] = "save";

// A stacked glyph's shift, in fractions of the icon's size.
struct IconOffset {
    double x;
    double y;
};

}  // namespace pellisar
