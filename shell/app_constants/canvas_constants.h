#pragma once
// The node menu's "Display" rows and the time units they offer.

#include <array>

#include "app_constants/services_constants.h"

namespace pellisar {

// The node menu's "Display" rows: label and time mode.
struct TimeModeLabel {
    const char* label;
    const char* mode;
};
inline constexpr std::array<TimeModeLabel, 2> TIME_MODE_LABELS = {{
    {"Time", TIME_MODE_HMS},
    {"Samples", TIME_MODE_SAMPLES},
}};

}  // namespace pellisar
