#include "nodes_ui/node_icons.h"

#include <map>
#include <string>
#include <utility>

#include "icons/glyph_icon.h"

namespace pellisar {

const QIcon& node_header_icon(std::string_view glyph, ColorEntry tint) {
    // Keyed by the tint's colour, so a theme change issues fresh icons.
    static std::map<std::pair<std::string, QString>, QIcon> cache;
    auto key = std::make_pair(std::string(glyph), tint.text());
    auto it = cache.find(key);
    if (it == cache.end()) it = cache.emplace(std::move(key), glyph_icon(glyph, tint)).first;
    return it->second;
}

}  // namespace pellisar
