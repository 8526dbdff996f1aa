#pragma once
// A block's shape as messages give it: "(channels, frames)".

#include <string>

#include "common/block.h"

namespace pellisar {

inline std::string shape_text(ConstBlockView b) {
    return "(" + std::to_string(b.channels) + ", " + std::to_string(b.frames) + ")";
}

}  // namespace pellisar
