#pragma once
// Constants of the canvas minimap: its size, placement, corners and how it frames the
// content and the view.

namespace pellisar {

inline constexpr bool MINIMAP_DEFAULT_VISIBLE = false;  // the editor restores the user's choice

inline constexpr int MINIMAP_W = 150;  // fixed size, pixels
inline constexpr int MINIMAP_H = 100;
inline constexpr int MINIMAP_MARGIN = 20;  // inset from the canvas's right and bottom edges, pixels
inline constexpr double MINIMAP_RADIUS = 6.0;       // corner radius of the frame
inline constexpr double MINIMAP_NODE_RADIUS = 2.0;  // corner radius of a node rectangle
inline constexpr int MINIMAP_VIEWPORT_ALPHA = 40;   // alpha of the viewport rectangle's fill
// Margin around the framed region, as a fraction of its longer side.
inline constexpr double MINIMAP_CONTENT_MARGIN = 0.08;
// A node window still loading or scanning is filled with the audio colour darkened by
// this factor (QColor::darker: the value divided by factor / 100).
inline constexpr int MINIMAP_BUSY_NODE_DARKER = 140;

}  // namespace pellisar
