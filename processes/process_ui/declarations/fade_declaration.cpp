/*
 * Builds the declaration that both fade directions share, with the difference between them carried
 * by the text arguments and one direction value. _fade_spec puts together the shape, unit and
 * length rows and a preview callback; the direction words the length tooltip and decides whether
 * the preview curve is reversed. The length row depends on the unit row: it names the unit's key
 * in depends_on and holds one set of limits for each unit.
 */
#include "process_ui/declarations/fade_declaration.h"

#include <algorithm>
#include <string>
#include <vector>

#include "helpers_dsp/fades.h"
#include "process_ui/declarations/level_constants.h"
#include "process_ui/declarations/declaration_text.h"

namespace pellisar {
namespace {

constexpr int64_t FADE_PREVIEW_POINTS = 256;

std::vector<float> fade_preview(const ProcessValues& values, FadeDirection direction) {
    // Values that are not an object are treated like an object without a shape: the label stays
    // empty and goes through the same lookup.
    const auto found = values.is_object() ? values.find(FADE_KEY_SHAPE) : values.end();
    const std::string label = found == values.end() ? std::string() : label_text(*found);
    // A label that the table does not list takes FADE_SHAPE_DEFAULT, so the preview still has a
    // curve to draw.
    std::vector<float> curve =
        fade_curve(FADE_PREVIEW_POINTS, FADE_SHAPE_BY_LABEL.find(label).value_or(FADE_SHAPE_DEFAULT));
    // The curve is built rising, so a fade out is its mirror image: point 0 moves to 255, and a
    // slow start becomes a slow finish.
    if (direction == FadeDirection::Out) std::reverse(curve.begin(), curve.end());
    return curve;
}

ParamSpec shape_row() {
    return {.key = std::string(FADE_KEY_SHAPE),
            .label = "Curve",
            .kind = std::string(KIND_CHOICE),
            .default_value = FADE_SHAPE_LABEL_DEFAULT,
            .choices = label_list(FADE_SHAPE_CHOICES),
            .tooltip = tooltip_lines({"Linear \u2014 straight amplitude ramp.",
                                      "Exponential \u2014 slow start, fast finish.",
                                      "Logarithmic \u2014 fast start, gentle finish (equal power).",
                                      "S-Curve \u2014 eased at both ends.",
                                      "Sine \u2014 equal power, the gentlest on the ear."})};
}

ParamSpec unit_row() {
    return {.key = std::string(FADE_KEY_UNIT),
            .label = "Length in",
            .kind = std::string(KIND_CHOICE),
            .default_value = FADE_UNIT_DEFAULT,
            .choices = label_list(FADE_UNITS),
            .tooltip = tooltip_lines({"Give the fade length as a time, or as a share of the range",
                                      "being processed. Switching carries the value across."})};
}

ParamSpec length_row(FadeDirection direction) {
    const std::string edge = direction == FadeDirection::In ? "start" : "end";
    const ParamOverride time{.default_value = FADE_MS_DEFAULT,
                             .minimum = FADE_MS_MIN,
                             .maximum = FADE_MS_MAX,
                             .step = FADE_MS_STEP,
                             .suffix = " ms",
                             .is_log = true};
    // The scale is stated as false here because the row itself is logarithmic.
    const ParamOverride percent{.default_value = FADE_PCT_DEFAULT,
                                .minimum = FADE_PCT_MIN,
                                .maximum = FADE_PCT_MAX,
                                .step = FADE_PCT_STEP,
                                .suffix = " %",
                                .is_log = false};
    // The row's own limits, suffix and scale repeat the time override, so change the two together.
    // KIND_INT holds for both units, as neither override sets a kind.
    return {.key = std::string(FADE_KEY_LENGTH),
            .label = "Fade length",
            .kind = std::string(KIND_INT),
            .default_value = FADE_MS_DEFAULT,
            .minimum = FADE_MS_MIN,
            .maximum = FADE_MS_MAX,
            .step = FADE_MS_STEP,
            .suffix = " ms",
            .tooltip = tooltip_lines({"How long the fade lasts, from the " + edge + " of the range.",
                                      "Longer than the range itself fades all of it."}),
            .depends_on = std::string(FADE_KEY_UNIT),
            .variants = {{std::string(FADE_UNIT_TIME), time}, {std::string(FADE_UNIT_PERCENT), percent}},
            .as_knob = true,
            .is_log = true};
}

}  // namespace

ProcessSpec _fade_spec(std::string_view key, std::string_view title, std::string_view verb,
                       FadeDirection direction) {
    // The lambda copies direction, so the preview still works after this call has returned. The
    // views are copied into strings for the same reason.
    return {.key = std::string(key),
            .title = std::string(title),
            .description = std::string(verb) + " over a set amount of time.",
            .params = {shape_row(), unit_row(), length_row(direction)},
            .preview = [direction](const ProcessValues& values) { return fade_preview(values, direction); }};
}

}  // namespace pellisar
