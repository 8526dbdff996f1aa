#pragma once
// Trim Silence values stored before each end had its own threshold.

#include "nodes/plan_support/plan_types.h"

namespace pellisar {

// `values` without the older single `threshold_db`; when that was present and not
// null, it becomes `start_threshold_db` and `end_threshold_db` where those are not
// stored already (a value stored under a new key wins). Anything but a map comes back
// unchanged. The migration of TRIM_SILENCE_SPEC.
ProcessValues _migrate_trim_silence(ProcessValues values);

}  // namespace pellisar
