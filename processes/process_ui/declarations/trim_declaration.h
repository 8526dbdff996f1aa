#pragma once
// The exact Trim card of one file, built each time it opens.

#include <cstdint>

#include "process_ui/declarations/process_declaration.h"

namespace pellisar {

// The exact Trim declaration (key "trim_exact") for a file of `frames` at `sample_rate`: the
// mode and unit choices and the amounts length, start and end, each shown for the
// modes that use it and ranged in milliseconds (decimal, up to the file's length, at
// least 1.0 and at most TRIM_MS_CEILING) or samples (whole, up to the frame count, at
// least 1 and at most TRIM_SAMPLES_CEILING). A rate below 1 counts as 1.
ProcessSpec trim_spec(int64_t sample_rate, int64_t frames);

}  // namespace pellisar
