#pragma once
// The house style sheets shared by the main menu, the context menus, the toolbar and
// the node windows' footers, built from the live palette on every call (cheap text
// formatting, never cached, so each sheet shows the values of the moment).

#include <QString>

namespace pellisar {

// Largest chrome scale the scaled builders honour; a bigger, infinite or NaN scale is
// treated as this bound or as 1.0 respectively.
inline constexpr double HOUSE_STYLE_SCALE_MAX = 8.0;

// Every popup menu: the main menu, the canvas and node context menus, preset menus.
QString menu_stylesheet();

// The house horizontal slider at a chrome scale s = max(1, scale): groove round(4 s),
// handle round(12 s), handle margin round(5 s), halves of them as radii; ties to even.
QString zoom_slider_qss(double scale = 1.0);

// The house horizontal scroll bar at the same scale: bar radius round(4 s), handle radius
// round(3 s), handle minimum width round(20 s), handle margin round(2 s). No fixed height.
QString hscroll_qss(double scale = 1.0);

// The toolbar's action buttons, toggle buttons and dim labels. The dim-label style is
// bare declarations, to be set on the label itself.
QString _style_action();
QString _style_toggle();
QString _style_dim_label();

}  // namespace pellisar
