/*
 * Finds the declaration of a process by asking three sources in turn: a fixed list, the filters,
 * then the operation table. The first match wins, so a key also present in a later source is never
 * looked up there.
 */
#include "operations/catalogue.h"

#include <array>

#include "operations/operation_table.h"
#include "process_ui/declarations/filter_catalogue.h"
#include "process_ui/declarations/level_catalogue.h"
#include "process_ui/declarations/loop_catalogue.h"

namespace pellisar {

const ProcessSpec* find_process_spec(std::string_view key) {
    // The size is written out: a larger number than there are entries would leave null pointers
    // for the loop to dereference.
    const std::array<const ProcessSpec*, 10> catalogue = {&GAIN_SPEC,         &NORMALIZE_SPEC, &FADE_IN_SPEC,
                                                         &FADE_OUT_SPEC,     &TRIM_SILENCE_SPEC, &CONVERT_SPEC,
                                                         &NEW_AUDIO_SPEC,
                                                         &FIND_LOOP_SPEC,    &CROSS_LOOP_SPEC, &DETECT_TRANSIENTS_SPEC};
    for (const ProcessSpec* spec : catalogue)
        if (spec->key == key) return spec;
    if (const ProcessSpec* filter = find_filter_spec(key)) return filter;
    // A process added as its row, its heart and its declaration is listed by its row.
    const OperationRow* row = find_operation(key);
    return row ? row->spec : nullptr;
}

}  // namespace pellisar
