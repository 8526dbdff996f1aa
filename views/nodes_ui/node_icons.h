#pragma once
// The header icons of every node window: one program-wide cache from (glyph, tint) to
// the rendered icon, filled on first request. GUI thread only.

#include <QIcon>

#include <string_view>

#include "app_constants/palette.h"

namespace pellisar {

const QIcon& node_header_icon(std::string_view glyph, ColorEntry tint);

}  // namespace pellisar
