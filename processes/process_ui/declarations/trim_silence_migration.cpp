/*
 * Moves one stored threshold onto the keys of both ends, keeping values already there.
 */
#include "process_ui/declarations/trim_silence_migration.h"

#include "process_ui/declarations/level_constants.h"

namespace pellisar {

ProcessValues _migrate_trim_silence(ProcessValues values) {
    if (!values.is_object()) return values;
    const auto found = values.find(TRIM_KEY_LEGACY_THRESHOLD_DB);
    if (found == values.end()) return values;
    // Copied before the erase, which destroys the element and invalidates its iterator.
    const ProcessValues legacy = *found;
    values.erase(found);
    // A null threshold is dropped, leaving absent keys to their defaults.
    if (legacy.is_null()) return values;
    for (const std::string_view key : {TRIM_KEY_START_THRESHOLD_DB, TRIM_KEY_END_THRESHOLD_DB})
        if (!values.contains(key)) values[std::string(key)] = legacy;
    return values;
}

}  // namespace pellisar
