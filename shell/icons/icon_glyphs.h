#pragma once
// The name-to-glyph table of the icon font (Font Awesome 5 Free Solid, 5.15.4): glyph
// name without its library prefix to the font's code point, for every glyph the
// application names. Static data; a look-up is a binary search.

#include <optional>
#include <span>
#include <string_view>

namespace pellisar {

struct GlyphCode {
    std::string_view name;
    char32_t code_point;
};

// Every entry, sorted by name (code point order).
std::span<const GlyphCode> icon_glyph_table();

// The code point of a glyph name, or nothing for a name outside the table.
std::optional<char32_t> glyph_code_point(std::string_view glyph_name);

}  // namespace pellisar
