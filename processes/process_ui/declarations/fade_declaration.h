#pragma once
// The one shape of the Fade In and Fade Out declarations.

#include <string_view>

#include "helpers_dsp/fades.h"
#include "process_ui/declarations/process_declaration.h"

namespace pellisar {

// A fade declaration: `key` and `title` as given, the description `verb` followed by " over a
// set amount of time.", the rows shape, unit and length (in "Time" or "Percent", its
// tooltip naming the start or the end of the range by `direction`), and a preview of
// 256 points of the chosen shape, rising for In and falling for Out (an unlisted shape
// previews the linear ramp).
ProcessSpec _fade_spec(std::string_view key, std::string_view title, std::string_view verb,
                       FadeDirection direction);

}  // namespace pellisar
