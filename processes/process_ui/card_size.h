#pragma once
// The size of a process card: a fixed width, and a height that fits the form's rows in
// their tallest visibility state, the preset row and the plot or preview. Qt-free.

#include <utility>

#include "process_ui/specs/process_spec.h"

namespace pellisar {

inline constexpr int PROCESS_CARD_W = 470;
inline constexpr int PROCESS_CARD_BASE_H = 200;  // title, message, buttons and margins
inline constexpr int PROCESS_ROW_H = 38;         // a field or check box row
inline constexpr int PROCESS_PRESET_ROW_H = 42;  // the preset row and its rule

// (width, height) in pixels.
std::pair<int, int> card_size_for(const ProcessSpec& spec, bool with_presets = true);

}  // namespace pellisar
