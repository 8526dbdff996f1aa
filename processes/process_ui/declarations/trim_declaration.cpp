/*
 * Builds the declaration of a trim card whose ranges depend on one file. The file's length is
 * turned into a ceiling in milliseconds and one in samples, and each amount row carries both as
 * variants selected by the unit, while the mode decides which rows are shown.
 */
#include "process_ui/declarations/trim_declaration.h"

#include <algorithm>
#include <string>
#include <vector>

#include "process_ui/declarations/level_constants.h"
#include "process_ui/declarations/declaration_text.h"

namespace pellisar {
namespace {

// Both ceilings must be at least 1, which trim_spec ensures by clamping.
ParamSpec amount_row(std::string_view key, std::string_view label, std::vector<std::string> show_for,
                     double ms_ceiling, int64_t sample_ceiling) {
    // Keeps the default inside the range: for a file shorter than TRIM_MS_DEFAULT the row starts
    // at its ceiling.
    const double ms_default = std::min(TRIM_MS_DEFAULT, ms_ceiling);
    const ParamOverride milliseconds{.kind = std::string(KIND_FLOAT),
                                     .default_value = ms_default,
                                     .minimum = 0.0,
                                     .maximum = ms_ceiling,
                                     .step = 10.0,
                                     .decimals = 3,
                                     .suffix = " ms"};
    const ParamOverride samples{.kind = std::string(KIND_INT),
                                .default_value = std::min(TRIM_SAMPLES_DEFAULT, sample_ceiling),
                                .minimum = 0.0,
                                .maximum = double(sample_ceiling),
                                .step = 1.0,
                                .decimals = 0,
                                .suffix = " samples"};
    // The base fields repeat the milliseconds variant, so a unit label without a variant still
    // gives a usable row. Two controllers are at work: the unit selects the variant, and the mode,
    // through visible_on, is what show_for is matched against.
    return {.key = std::string(key),
            .label = std::string(label),
            .kind = std::string(KIND_FLOAT),
            .default_value = ms_default,
            .minimum = 0.0,
            .maximum = ms_ceiling,
            .step = 10.0,
            .decimals = 3,
            .suffix = " ms",
            .depends_on = std::string(TRIM_KEY_UNIT),
            .variants = {{std::string(TRIM_UNIT_MS), milliseconds}, {std::string(TRIM_UNIT_SAMPLES), samples}},
            .show_for = std::move(show_for),
            .visible_on = std::string(TRIM_KEY_MODE)};
}

}  // namespace

ProcessSpec trim_spec(int64_t sample_rate, int64_t frames) {
    const double seconds = double(frames) / double(std::max<int64_t>(1, sample_rate));
    // 96000 frames at 48000 give 2.0 seconds and so 2000 ms, unless TRIM_MS_CEILING is lower. No
    // frames give 1.0, which keeps the range from being empty.
    const double ms_ceiling = std::clamp(seconds * 1000.0, 1.0, TRIM_MS_CEILING);
    const int64_t sample_ceiling = std::clamp<int64_t>(frames, 1, TRIM_SAMPLES_CEILING);
    const ParamSpec mode{
        .key = std::string(TRIM_KEY_MODE),
        .label = "Trim",
        .kind = std::string(KIND_CHOICE),
        .default_value = TRIM_MODE_DEFAULT,
        .choices = label_list(TRIM_MODES),
        .tooltip = "To length keeps the first part of the file. The others remove from one end or both."};
    const ParamSpec unit{.key = std::string(TRIM_KEY_UNIT),
                         .label = "Unit",
                         .kind = std::string(KIND_CHOICE),
                         .default_value = TRIM_UNIT_DEFAULT,
                         .choices = label_list(TRIM_UNITS),
                         .tooltip = "Switching units keeps the same actual duration."};
    // Listed for the start and the end row, so this mode shows the two together.
    const std::string both(TRIM_MODE_BOTH);
    // The unit has to stand before the amounts: defaults() walks the rows in order and takes an
    // amount's variant default just when the unit already has a value.
    return {.key = "trim_exact",
            .title = "Trim",
            .description = "Shorten the file by an exact amount.",
            .params = {mode, unit,
                       amount_row(TRIM_KEY_LENGTH, "Length", {std::string(TRIM_MODE_TO_LENGTH)}, ms_ceiling,
                                  sample_ceiling),
                       amount_row(TRIM_KEY_START, "From start", {std::string(TRIM_MODE_FROM_START), both},
                                  ms_ceiling, sample_ceiling),
                       amount_row(TRIM_KEY_END, "From end", {std::string(TRIM_MODE_FROM_END), both}, ms_ceiling,
                                  sample_ceiling)},
            .apply_label = "Trim"};
}

}  // namespace pellisar
