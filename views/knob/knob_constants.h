#pragma once
// Geometry and gesture constants of the knobs: the titled knob field of the process cards
// and the toolbar's small knob. Sizes in pixels.

#include "common/core_constants.h"

namespace pellisar {

// The titled knob field: a fixed square (KNOB_FIELD_W by KNOB_FIELD_H, in core, where the
// card size arithmetic reads them too) with the title above the disc and the readout
// below it.
inline constexpr int KNOB_TITLE_H = 15;
inline constexpr int KNOB_DISC_D = 32;
inline constexpr int KNOB_DISC_Y = 16;
inline constexpr int KNOB_READOUT_W = 68;
inline constexpr int KNOB_READOUT_H = 18;
inline constexpr int KNOB_READOUT_Y = 50;
inline constexpr int KNOB_READOUT_FONT_PX = 10;

// While dragging, the readout is rewritten at most this often.
inline constexpr int KNOB_TEXT_THROTTLE_MS = 33;
// Normalised travel per pixel of vertical drag: 200 pixels cover the whole range.
inline constexpr double KNOB_DRAG_SENSITIVITY = 0.005;

// Normalised travel per wheel notch (120 eighths of a degree): 100 notches cover the
// whole range; a whole-number knob moves by at least one unit per notch.
inline constexpr double KNOB_WHEEL_STEP = 0.01;

// Side of the toolbar's knob.
inline constexpr int KNOB_SIZE_TOOLBAR = 30;

}  // namespace pellisar
