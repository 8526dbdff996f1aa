#pragma once
// The text of a frame count or frame position, in clock time or in frames.

#include <cstdint>
#include <string>
#include <string_view>

#include "app_constants/services_constants.h"

namespace pellisar {

// Mode "samples" (TIME_MODE_SAMPLES): the frame count in decimal. Any other mode
// (normally "hms"): hours:minutes:seconds.milliseconds with the milliseconds rounded to
// the nearest, ties to even (90,000 frames at 48,000 Hz give "0:00:01.875"); a sample
// rate below 1 counts as 1. Negative counts keep their sign in front. Exact for every
// 64-bit count.
std::string fmt_duration(std::int64_t frames, std::int64_t sample_rate,
                         std::string_view mode = TIME_MODE_HMS);

}  // namespace pellisar
