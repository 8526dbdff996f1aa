#pragma once
// The size of a process card, from its declaration alone: the card is opened at this size
// before its widgets exist. Pixels.

#include "process_ui/declarations/process_declaration.h"

namespace pellisar {

inline constexpr int PROCESS_CARD_W = 470;
inline constexpr int PROCESS_CARD_BASE_H = 200;  // title, message and buttons
inline constexpr int PROCESS_ROW_H = 38;         // a spin box, choice or flag row
inline constexpr int PROCESS_PRESET_ROW_H = 42;
inline constexpr int PROCESS_PREVIEW_H = 96;
inline constexpr int KNOB_PER_ROW = 5;
inline constexpr int KNOB_ROW_SPACING = 4;

struct CardSize {
    int width = 0;
    int height = 0;
    bool operator==(const CardSize&) const = default;
};

// PROCESS_CARD_W by PROCESS_CARD_BASE_H + the rows of the tallest visibility state
// (consecutive knobs share rows of KNOB_PER_ROW, every other parameter takes
// PROCESS_ROW_H) + PROCESS_PRESET_ROW_H `with_presets` + the visual's height or the
// preview's, each with 10 pixels of spacing.
CardSize card_size_for(const ProcessSpec& spec, bool with_presets = true);

}  // namespace pellisar
