/*
 * Maps glyph names to code points through one constant table. The look-up depends on the table
 * being sorted by name, and a check at compile time holds it to that order, so a misplaced entry
 * stops the build instead of going missing at run time.
 */
#include "icons/icon_glyphs.h"

#include <algorithm>
#include <array>

namespace pellisar {

namespace {

// Code points from the font package's metadata (icons.yml, checked against css/all.css);
// every glyph here is present in the Solid style. Keep sorted by name.
constexpr std::array ICON_GLYPHS = std::to_array<GlyphCode>({
    {"angle-double-down", 0xf103},
    {"angle-double-up", 0xf102},
    {"arrows-alt-v", 0xf338},
    {"backward", 0xf04a},
    {"bars", 0xf0c9},
    {"circle", 0xf111},
    {"copy", 0xf0c5},
    {"crop-alt", 0xf565},
    {"cut", 0xf0c4},
    {"expand", 0xf065},
    {"external-link-alt", 0xf35d},
    {"file", 0xf15b},
    {"file-export", 0xf56e},
    {"file-import", 0xf56f},
    {"folder-open", 0xf07c},
    {"grip-lines", 0xf7a4},
    {"info-circle", 0xf05a},
    {"magnet", 0xf076},
    {"map", 0xf279},
    {"object-group", 0xf247},
    {"paste", 0xf0ea},
    {"play", 0xf04b},
    {"plus-circle", 0xf055},
    {"redo", 0xf01e},
    {"retweet", 0xf079},
    {"save", 0xf0c7},
    {"square", 0xf0c8},
    {"step-backward", 0xf048},
    {"terminal", 0xf120},
    {"thumbtack", 0xf08d},
    {"times", 0xf00d},
    {"times-circle", 0xf057},
    {"trash-alt", 0xf2ed},
    {"undo", 0xf0e2},
    {"volume-mute", 0xf6a9},
    {"volume-up", 0xf028},
});

// Compares neighbours with a strict "less than", which rejects a duplicate name as well as a wrong
// order. Starting at index 1 lets a table of one entry pass.
constexpr bool sorted_by_name(const auto& table) {
    for (std::size_t i = 1; i < table.size(); ++i) {
        if (!(table[i - 1].name < table[i].name)) return false;
    }
    return true;
}
static_assert(sorted_by_name(ICON_GLYPHS), "the glyph table must stay sorted for binary search");

}  // namespace

// The span points at static storage, so it stays valid for the whole run.
std::span<const GlyphCode> icon_glyph_table() { return ICON_GLYPHS; }

std::optional<char32_t> glyph_code_point(std::string_view glyph_name) {
    // Finds the first entry not less than the name, which need not be a match: "cut" finds itself,
    // but "cup" also lands on "cut", hence the name comparison below.
    const auto it = std::lower_bound(ICON_GLYPHS.begin(), ICON_GLYPHS.end(), glyph_name,
                                     [](const GlyphCode& entry, std::string_view name) { return entry.name < name; });
    // The end test has to come first: a name sorting after "volume-up" gives end(), which must not
    // be dereferenced.
    if (it == ICON_GLYPHS.end() || it->name != glyph_name) return std::nullopt;
    return it->code_point;
}

}  // namespace pellisar
