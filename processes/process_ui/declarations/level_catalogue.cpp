/*
 * Declares the level, edge, format and new-file processes as constants built at program start. The
 * make functions describe rows for gain, normalize, trim, convert and new audio, while both fades
 * come from the shared _fade_spec. Small helpers hold what repeated rows have in common, so paired
 * settings such as the two trim thresholds keep one range. Nothing here touches audio: the
 * declarations only carry labels, limits, defaults and, for trim, a migration function.
 */
#include "process_ui/declarations/level_catalogue.h"

#include <string>

#include "process_ui/declarations/fade_declaration.h"
#include "process_ui/declarations/level_constants.h"
#include "process_ui/declarations/declaration_text.h"
#include "process_ui/declarations/trim_silence_migration.h"

namespace pellisar {
namespace {

ProcessSpec make_gain_spec() {
    // The range line in the tooltip is made from the same constants as the knob's limits, so the
    // text follows when the range is edited.
    const ParamSpec gain_db{
        .key = std::string(GAIN_KEY_DB),
        .label = "Gain",
        .kind = std::string(KIND_FLOAT),
        .default_value = GAIN_DB_DEFAULT,
        .minimum = GAIN_DB_MIN,
        .maximum = GAIN_DB_MAX,
        .step = GAIN_DB_STEP,
        .decimals = GAIN_DB_DECIMALS,
        .suffix = " dB",
        .tooltip = tooltip_lines({"Level change in dB: positive boosts, negative attenuates.",
                                  db_range_line(GAIN_DB_MIN, GAIN_DB_MAX, /*plus_on_maximum=*/true),
                                  "Applied lazily, so it is instant on any file length and exact",
                                  "however many times you stack it."}),
        .as_knob = true};
    // Sets no apply_label, unlike the normalize, trim, convert and new audio declarations.
    return {.key = "gain", .title = "Gain", .description = "Change the level by a fixed amount.", .params = {gain_db}};
}

ProcessSpec make_normalize_spec() {
    // The target is a sample peak, so it concerns the stored samples and not the level the
    // waveform may reach between them.
    const ParamSpec target_db{
        .key = std::string(NORMALIZE_KEY_TARGET_DB),
        .label = "Peak target",
        .kind = std::string(KIND_FLOAT),
        .default_value = NORMALIZE_TARGET_DB_DEFAULT,
        .minimum = NORMALIZE_TARGET_DB_MIN,
        .maximum = NORMALIZE_TARGET_DB_MAX,
        .step = NORMALIZE_TARGET_DB_STEP,
        .decimals = NORMALIZE_TARGET_DB_DECIMALS,
        .suffix = " dBFS",
        .tooltip = tooltip_lines({"Peak target in dBFS (sample peak).",
                                  db_range_line(NORMALIZE_TARGET_DB_MIN, NORMALIZE_TARGET_DB_MAX,
                                                /*plus_on_maximum=*/false)}),
        .as_knob = true};
    // The modes differ only when the peak lies below the target. With a peak at -6 and a target of
    // -1 dBFS, the first mode raises the level by 5 dB and Ceiling leaves it alone; with a peak at
    // 0 both cut by 1 dB.
    const ParamSpec mode{
        .key = std::string(NORMALIZE_KEY_MODE),
        .label = "Mode",
        .kind = std::string(KIND_CHOICE),
        .default_value = NORMALIZE_MODE_DEFAULT,
        .choices = label_list(NORMALIZE_MODES),
        .tooltip = tooltip_lines({"Set to \u2014 scale the peak exactly onto the target, boosting quiet audio.",
                                  "Ceiling \u2014 only ever cut, never boost."})};
    // With peaks of -6 dB left and -12 dB right and a target of 0, linked channels both get 6 dB
    // and the right ends at -6. Ticked, the right gets 12 dB and the balance shifts by 6 dB.
    const ParamSpec per_channel{
        .key = std::string(NORMALIZE_KEY_PER_CHANNEL),
        .label = "Per channel",
        .kind = std::string(KIND_BOOL),
        .default_value = NORMALIZE_PER_CHANNEL_DEFAULT,
        .tooltip = tooltip_lines({"Normalize each channel independently. Leave unchecked to link the",
                                  "channels to the loudest one and preserve the original stereo balance."})};
    return {.key = "normalize",
            .title = "Normalize",
            .description = "Scale the level so the peak lands on the target.",
            .params = {target_db, mode, per_channel},
            .apply_label = "Normalize"};
}

// Copies the key into the row, as the view it is given does not own its text.
ParamSpec trim_flag(std::string_view key, const char* label, bool default_value, const char* tooltip) {
    return {.key = std::string(key),
            .label = label,
            .kind = std::string(KIND_BOOL),
            .default_value = default_value,
            .tooltip = tooltip};
}

// Start and end share default, limits and step, so only key, label and tooltip are left to the
// caller. A change here moves both thresholds.
ParamSpec trim_threshold(std::string_view key, const char* label, std::string tooltip) {
    return {.key = std::string(key),
            .label = label,
            .kind = std::string(KIND_FLOAT),
            .default_value = TRIM_THRESHOLD_DB_DEFAULT,
            .minimum = TRIM_THRESHOLD_DB_MIN,
            .maximum = TRIM_THRESHOLD_DB_MAX,
            .step = TRIM_THRESHOLD_DB_STEP,
            .decimals = TRIM_THRESHOLD_DB_DECIMALS,
            .suffix = " dBFS",
            .tooltip = std::move(tooltip),
            .as_knob = true};
}

// Pairs each edge's flag with its own threshold, so the two ends can be trimmed separately. The
// rows set no depends_on; that a threshold is ignored while its flag is off is told only in the
// tooltip.
ProcessSpec make_trim_silence_spec() {
    // A frame counts as silent only if its loudest channel is: at a threshold of -60 dBFS, a frame
    // with -70 left and -50 right is kept. The migrate function is stored here and not called.
    return {.key = "trim_silence",
            .title = "Trim Silence",
            .description = "Remove quiet audio from the edges of the range.",
            .params = {trim_flag(TRIM_KEY_TRIM_START, "Trim start", TRIM_START_DEFAULT,
                                 "Remove the silence before the first sound."),
                       trim_threshold(TRIM_KEY_START_THRESHOLD_DB, "Start threshold",
                                      tooltip_lines({"Anything quieter than this counts as silence at the START.",
                                                     "A frame is silent only when every channel is below it.",
                                                     "Ignored unless 'Trim start' is ticked."})),
                       trim_flag(TRIM_KEY_TRIM_END, "Trim end", TRIM_END_DEFAULT,
                                 "Remove the silence after the last sound."),
                       trim_threshold(TRIM_KEY_END_THRESHOLD_DB, "End threshold",
                                      tooltip_lines({"The same, for the END. A decay tail often wants a lower",
                                                     "threshold than the attack does.",
                                                     "Ignored unless 'Trim end' is ticked."}))},
            .apply_label = "Trim",
            .migrate = _migrate_trim_silence};
}

// The default should be one of the labels in choices, as nothing here checks it.
ParamSpec choice_row(std::string_view key, const char* label, std::string_view default_label,
                     std::span<const std::string_view> choices, std::string tooltip) {
    return {.key = std::string(key),
            .label = label,
            .kind = std::string(KIND_CHOICE),
            .default_value = default_label,
            .choices = label_list(choices),
            .tooltip = std::move(tooltip)};
}

// Rate and depth both start at CONVERT_KEEP, so a conversion changes only what the user picks.
ProcessSpec make_convert_spec() {
    // Made a string because the tooltip joins it with literals, which a string view does not
    // support with a plus sign. Quoting the constant keeps the tooltip in step with the label on
    // offer.
    const std::string keep(CONVERT_KEEP);
    // Resampling changes the frame count, not the duration: 480000 frames at 48 kHz become 441000
    // at 44.1 kHz, 10 seconds either way. Dither matters only for a drop in depth, such as 24 to
    // 16 bits; going up, the existing samples already fit.
    return {
        .key = "convert",
        .title = "Convert",
        .description = "Change the sample rate and/or bit depth of the whole file.",
        .params = {choice_row(CONVERT_KEY_RATE, "Sample rate", CONVERT_KEEP, CONVERT_RATE_CHOICES,
                              tooltip_lines({"Resamples the audio with a polyphase filter, so the file",
                                             "gets shorter or longer in frames but plays for the same time.",
                                             "'" + keep + "' leaves the rate alone."})),
                   choice_row(CONVERT_KEY_DEPTH, "Bit depth", CONVERT_KEEP, CONVERT_DEPTH_CHOICES,
                              tooltip_lines({"The format the file is written in. Lowering it re-quantises",
                                             "the audio now, so what you hear is what will be saved;",
                                             "raising it only changes the format, since the samples",
                                             "already fit."})),
                   ParamSpec{.key = std::string(CONVERT_KEY_DITHER),
                             .label = "Dither when reducing depth",
                             .kind = std::string(KIND_BOOL),
                             .default_value = CONVERT_DITHER_DEFAULT,
                             .tooltip = tooltip_lines({"TPDF dither before re-quantising, which trades a little noise",
                                                       "for the loss of quantisation distortion. Ignored unless the",
                                                       "bit depth actually goes down."})}},
        .apply_label = "Convert"};
}

// Describes a file that has no audio yet, so rate, depth and channels each need a real default and
// there is no entry for keeping the current one as in Convert.
ProcessSpec make_new_audio_spec() {
    // The rate affects audio as it is brought in, while the depth matters only when the file is
    // saved.
    return {.key = "new_audio",
            .title = "New Audio File",
            .description = "An empty file. Paste, drop or drag audio into it.",
            .params = {choice_row(NEW_AUDIO_KEY_RATE, "Sample rate", NEW_AUDIO_RATE_DEFAULT, NEW_AUDIO_RATE_CHOICES,
                                  "Audio brought in at another rate is resampled to this one."),
                       choice_row(NEW_AUDIO_KEY_DEPTH, "Bit depth", NEW_AUDIO_DEPTH_DEFAULT, NEW_AUDIO_DEPTH_CHOICES,
                                  "What Save writes. Editing is always at full precision regardless."),
                       choice_row(NEW_AUDIO_KEY_CHANNELS, "Channels", NEW_AUDIO_CHANNEL_DEFAULT,
                                  NEW_AUDIO_CHANNEL_CHOICES, "Mono or stereo. Multi-channel files are not supported.")},
            .apply_label = "Create"};
}

}  // namespace

// None of these constants reads another, so their order is free.
const ProcessSpec GAIN_SPEC = make_gain_spec();
const ProcessSpec NORMALIZE_SPEC = make_normalize_spec();
// The two calls differ only in key, title, verb and direction, so a change to the fade rows
// belongs in _fade_spec and reaches both. The preview is only stored at this point; no curve is
// computed during start-up.
const ProcessSpec FADE_IN_SPEC = _fade_spec("fade_in", "Fade In", "Rise from silence", FadeDirection::In);
const ProcessSpec FADE_OUT_SPEC = _fade_spec("fade_out", "Fade Out", "Fall to silence", FadeDirection::Out);
const ProcessSpec TRIM_SILENCE_SPEC = make_trim_silence_spec();
const ProcessSpec CONVERT_SPEC = make_convert_spec();
const ProcessSpec NEW_AUDIO_SPEC = make_new_audio_spec();

}  // namespace pellisar
