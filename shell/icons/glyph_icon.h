#pragma once
// Icons drawn from the icon font's glyphs, tinted by a palette entry.
//
// The tint is looked up in the live palette when the icon is issued and then kept by the
// icon, so a widget re-theming itself issues its icons again. The icons render at any
// requested size and device pixel ratio. An unknown glyph name, an unknown tint name or
// a missing icon font gives a null QIcon. GUI thread only.

#include <QIcon>

#include <string_view>

#include "app_constants/icon_constants.h"
#include "app_constants/palette.h"

namespace pellisar {

// A single glyph in one tint for every mode; disabled mode is the style's greyed version.
QIcon glyph_icon(std::string_view glyph, ColorEntry tint);

// The same, in another tint while active (under the pointer).
QIcon glyph_icon(std::string_view glyph, ColorEntry tint, ColorEntry active_tint);

// A glyph tinted by the palette entry of that name, for tables holding the name as text.
QIcon glyph_icon(std::string_view glyph, std::string_view tint_name);

// A badge glyph drawn over a base glyph: the badge at `badge_scale` of the icon's size,
// its centre shifted from the icon's centre by `badge_offset` times the icon's size.
QIcon stacked_glyph_icon(std::string_view base_glyph, ColorEntry base_tint, std::string_view badge_glyph,
                         ColorEntry badge_tint, double badge_scale, IconOffset badge_offset);

}  // namespace pellisar
