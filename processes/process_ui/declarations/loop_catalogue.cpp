/*
 * Builds the declarations of three processes as plain data: which parameters each one has, with
 * their keys, labels, kinds, defaults, ranges and tooltips. Small helpers each fill in one
 * ParamSpec for a choice, a flag or a sensitivity knob, and a make function per process collects
 * them, in the order listed, into a ProcessSpec. The make functions run during static
 * initialisation to fill the exported constants at the end. No audio is touched here; fitting a
 * stored value to a record of this kind is the work of coerce_param_value.
 */
#include "process_ui/declarations/loop_catalogue.h"

#include <span>
#include <string>
#include <vector>

#include "nodes/plans/plan_loops.h"
#include "nodes/plans/plan_transients.h"
#include "process_ui/declarations/level_constants.h"
#include "process_ui/declarations/loop_constants.h"
#include "process_ui/declarations/declaration_text.h"

namespace pellisar {
namespace {

// "20%" and the like: the number and a percent sign, no blank.
std::vector<std::string> percent_labels(std::span<const int> numbers) {
    // The order of the numbers is kept, so {0, 10, 20} gives "0%", "10%", "20%", and an empty span
    // gives an empty list.
    std::vector<std::string> labels;
    for (const int number : numbers) labels.push_back(std::to_string(number) + "%");
    return labels;
}

// Nothing here checks that the default label is one of the choices, and coerce_choice hands the
// default back without looking it up either. Whoever adds a choice must therefore make the default
// match a listed label letter for letter.
ParamSpec loop_choice(std::string_view key, const char* label, std::string default_label, std::vector<std::string> choices,
                 std::string tooltip) {
    // The designated initialisers have to follow the order in which ParamSpec declares its
    // members, or the code does not compile. Members left out, such as the range, keep the
    // defaults of the type. The key is copied into a string because the record must own its text.
    return {.key = std::string(key),
            .label = label,
            .kind = std::string(KIND_CHOICE),
            .default_value = std::move(default_label),
            .choices = std::move(choices),
            .tooltip = std::move(tooltip)};
}

// A flag has neither range nor choices. For this kind coerce_param_value accepts only a real
// boolean, so a stored 1 or "true" falls back to the default given here.
ParamSpec loop_flag(std::string_view key, const char* label, bool default_value, std::string tooltip) {
    return {.key = std::string(key),
            .label = label,
            .kind = std::string(KIND_BOOL),
            .default_value = default_value,
            .tooltip = std::move(tooltip)};
}

// The two percentage lists cannot cross: the latest start is 40% and the earliest end is 60%, so
// any pair of choices leaves at least 20 points to search. "Search up to" names the position where
// the search ends, not the amount cut off, although its key speaks of ignoring the tail; 90% skips
// the last tenth.
ProcessSpec make_find_loop_spec() {
    // The cast drops the decimals before the number becomes text, so 10.0 reads "10" in the
    // crossfade tooltip and not "10.000000". The tooltip follows the constant if the blend length
    // changes.
    const std::string crossfade_ms = std::to_string(static_cast<int>(FIND_LOOP_CROSSFADE_MS));
    // The cast on the default keeps it a whole number, the same type that coerce_int returns for
    // this kind. A logarithmic knob needs a range above zero, which the minimum of 10 ms provides;
    // lowering it to 0 would break the scale.
    const ParamSpec min_loop{.key = std::string(FIND_LOOP_KEY_MIN_MS),
                             .label = "Minimum loop",
                             .kind = std::string(KIND_INT),
                             .default_value = static_cast<int>(FIND_LOOP_MIN_MS_DEFAULT),
                             .minimum = FIND_LOOP_MIN_MS_MIN,
                             .maximum = FIND_LOOP_MIN_MS_MAX,
                             .step = FIND_LOOP_MIN_MS_STEP,
                             .suffix = " ms",
                             .tooltip = "The shortest loop the search may return.",
                             .as_knob = true,
                             .is_log = true};
    // The default percentages are built with the same number-plus-"%" form as percent_labels,
    // since they have to equal one of its texts. A default of 20 must come out as "20%"; without
    // the cast to int a floating constant would give "20.000000%" and match no choice.
    return {
        .key = "find_loop",
        .title = "Find Loop",
        .description = "Search for the most self-similar pair of points and loop between them.",
        .params =
            {loop_choice(FIND_LOOP_KEY_IGNORE_START, "Ignore start",
                    std::to_string(static_cast<int>(FIND_LOOP_IGNORE_START_DEFAULT)) + "%",
                    percent_labels(FIND_LOOP_IGNORE_START_PCT),
                    tooltip_lines({"How much of the beginning to skip, so the attack or count-in",
                                   "is not considered as a loop point."})),
             loop_choice(FIND_LOOP_KEY_IGNORE_TAIL, "Search up to",
                    std::to_string(static_cast<int>(FIND_LOOP_IGNORE_TAIL_DEFAULT)) + "%",
                    percent_labels(FIND_LOOP_IGNORE_TAIL_PCT),
                    tooltip_lines({"Where the search must end, so the decay or silent tail is",
                                   "not considered as a loop point."})),
             min_loop,
             loop_choice(FIND_LOOP_KEY_QUALITY, "Quality", std::string(FIND_LOOP_QUALITY_DEFAULT),
                    label_list(FIND_LOOP_QUALITIES),
                    tooltip_lines({"Analysis resolution. Higher is more precise but searches a",
                                   "shorter span, because the comparison matrix grows with the",
                                   "square of the frame count."})),
             loop_flag(FIND_LOOP_KEY_CROSSFADE, "Crossfade the seam", FIND_LOOP_CROSSFADE_DEFAULT,
                  tooltip_lines({"Blend the " + crossfade_ms + " ms before the loop start into its",
                                 "tail so the wrap is click-free. This edits the audio."}))},
        .apply_label = "Find"};
}

// One length parameter serves both units. It names the unit parameter in depends_on, and variants
// holds a default, range, suffix and scale for each unit label, so the keys of variants must be
// the same labels the unit choice offers through FADE_UNITS.
ParamSpec cross_loop_length() {
    // Times run from 1 to 20000 ms, more than four powers of ten, hence the logarithmic scale; on
    // a linear knob the short fades around the 50 ms default would share a tiny part of the
    // travel.
    const ParamOverride time{.default_value = CROSS_LOOP_MS_DEFAULT,
                             .minimum = CROSS_LOOP_MS_MIN,
                             .maximum = CROSS_LOOP_MS_MAX,
                             .decimals = 1,
                             .suffix = " ms",
                             .is_log = true};
    // Shares stop at 50 %, in line with the tooltip's limit of half the loop. The scale is set to
    // linear explicitly because the record itself is logarithmic.
    const ParamOverride percent{.default_value = CROSS_LOOP_PCT_DEFAULT,
                                .minimum = CROSS_LOOP_PCT_MIN,
                                .maximum = CROSS_LOOP_PCT_MAX,
                                .decimals = 1,
                                .suffix = " %",
                                .is_log = false};
    // The record's own default, range and suffix repeat the time variant, so the two must be
    // changed together. The step of 1.0 is given only here, as neither variant names one.
    // coerce_param_value reads just the range on the record it receives and does not look into
    // variants.
    return {.key = CROSS_LOOP_KEY_LENGTH,
            .label = "Crossfade",
            .kind = std::string(KIND_FLOAT),
            .default_value = CROSS_LOOP_MS_DEFAULT,
            .minimum = CROSS_LOOP_MS_MIN,
            .maximum = CROSS_LOOP_MS_MAX,
            .step = 1.0,
            .decimals = 1,
            .suffix = " ms",
            .tooltip = tooltip_lines({"Clamped to half the loop, and in Pre-roll mode also to",
                                      "the audio available before it. The log says when that bites."}),
            .depends_on = CROSS_LOOP_KEY_UNIT,
            .variants = {{std::string(FADE_UNIT_TIME), time}, {std::string(FADE_UNIT_PERCENT), percent}},
            .as_knob = true,
            .is_log = true};
}

// The unit choice shares its key with depends_on in cross_loop_length, so renaming one means
// renaming the other. The default shape is a label written out in loop_constants.h, while the
// choices come from the fade shape table; a relabelled shape must be changed in both places.
ProcessSpec make_cross_loop_spec() {
    return {
        .key = "cross_loop",
        .title = "Cross Loop",
        .description = "Crossfade a loop so its wrap stops clicking.",
        .params = {loop_choice(CROSS_LOOP_KEY_MODE, "Mode", std::string(CROSS_LOOP_MODE_DEFAULT),
                          label_list(CROSS_LOOP_MODES),
                          tooltip_lines({"Pre-roll blends the audio LEADING INTO the loop over its",
                                         "end, leaving the opening untouched.",
                                         "Wrap blends the loop's own start over its end \u2014 the only",
                                         "option when the loop begins at the very start of the file."})),
                   loop_choice(CROSS_LOOP_KEY_UNIT, "Length in", std::string(FADE_UNIT_DEFAULT), label_list(FADE_UNITS),
                          tooltip_lines({"A time, or a share of the loop's own length.",
                                         "Switching carries the value across."})),
                   cross_loop_length(),
                   loop_choice(CROSS_LOOP_KEY_SHAPE, "Shape", std::string(CROSS_LOOP_SHAPE_LABEL_DEFAULT),
                          label_list(FADE_SHAPE_CHOICES),
                          tooltip_lines({"Sine is equal POWER \u2014 right when the two sides differ.",
                                         "Linear is equal GAIN \u2014 right when they are alike.",
                                         "Measured, the wrong one dips or bumps mid-fade."})),
                   loop_flag(CROSS_LOOP_KEY_NUDGE, "Nudge to zero crossing", false,
                        tooltip_lines({"Snap the loop points to the nearest zero crossings first,",
                                       "so the join has less to hide. Part of the same undo step."}))}};
}

// The default, minimum, maximum and step are neighbouring doubles, so two swapped arguments still
// compile; check their order at every call. The scale is linear unless the last argument says
// otherwise.
ParamSpec sensitivity(const char* key, const char* label, double default_value, double minimum, double maximum,
                      double step, int decimals, const char* suffix, std::string tooltip, bool is_log = false) {
    return {.key = key,
            .label = label,
            .kind = std::string(KIND_FLOAT),
            .default_value = default_value,
            .minimum = minimum,
            .maximum = maximum,
            .step = step,
            .decimals = decimals,
            .suffix = suffix,
            .tooltip = std::move(tooltip),
            .as_knob = true,
            .is_log = is_log};
}

// Decimals follow the smallest value a knob can hold: the release minimum of 0.1 needs one
// decimal, or it would read as 0, while attack starts at 1 and shows none. Only the duration knob
// is logarithmic, its range of 10 to 3000 ms being wide and above zero.
ProcessSpec make_detect_transients_spec() {
    return {
        .key = "detect_transients",
        .title = "Detect Transients",
        .description = "Place a marker wherever a sound starts.",
        .params =
            {sensitivity(TRANSIENTS_KEY_ATTACK_PCT, "Attack Sens", DETECT_ATTACK_DEFAULT, DETECT_ATTACK_MIN,
                         DETECT_ATTACK_MAX, 1.0, 0, " %",
                         "How much of a rise counts as a new sound. Higher finds more, including hits that land "
                         "while the previous one is still ringing."),
             sensitivity(TRANSIENTS_KEY_RELEASE_PCT, "Release Sens", DETECT_RELEASE_DEFAULT, DETECT_RELEASE_MIN,
                         DETECT_RELEASE_MAX, 1.0, 1, " %",
                         "How far a sound must fall before it counts as finished. Only used when ends are marked."),
             sensitivity(TRANSIENTS_KEY_MIN_LEVEL_PCT, "Min Level", DETECT_MIN_LEVEL_DEFAULT, DETECT_MIN_LEVEL_MIN,
                         DETECT_MIN_LEVEL_MAX, 0.5, 1, " %",
                         "Anything quieter than this share of the loudest sound present is ignored, so a noise "
                         "floor cannot trigger a marker."),
             sensitivity(TRANSIENTS_KEY_MIN_DURATION_MS, "Min Duration", DETECT_MIN_DURATION_DEFAULT,
                         DETECT_MIN_DURATION_MIN, DETECT_MIN_DURATION_MAX, 5.0, 0, " ms",
                         "Two hits closer together than this are treated as one event.", /*is_log=*/true),
             loop_flag(TRANSIENTS_KEY_MARK_ENDS, "Also mark where sounds end", false,
                  "Adds a marker where each sound decays, so the gap between markers is the sound itself."),
             loop_flag(DETECT_KEY_REPLACE, "Replace existing markers", false,
                  "Off adds to what is already there; on clears the range's markers first.")},
        .apply_label = "Detect"};
}

}  // namespace

// A const at namespace scope is private to its source file by default. The extern declarations in
// the included header are what make these three visible elsewhere, so that include has to stay.
const ProcessSpec FIND_LOOP_SPEC = make_find_loop_spec();
const ProcessSpec CROSS_LOOP_SPEC = make_cross_loop_spec();
const ProcessSpec DETECT_TRANSIENTS_SPEC = make_detect_transients_spec();

}  // namespace pellisar
