/*
 * Turns the ranges and defaults of the filter, dynamics and effect processes into constant
 * declarations, and looks them up by key. Small row builders (knob, filter_flag, filter_choice)
 * fill in the fields that rows of one kind share, and one make function per process, or per pair
 * for the two pass filters, arranges those rows. The results are namespace-scope constants, built
 * in the order they are written, so the tooltip strings they use have to stay above them. The two
 * find functions then hand out pointers to those constants, which callers do not own.
 */
#include "process_ui/declarations/filter_catalogue.h"

#include <cmath>
#include <cstdio>
#include <span>
#include <string>

#include "helpers_dsp/eq_kernels.h"
#include "nodes/plans/plan_dynamics.h"
#include "nodes/plans/plan_eq.h"
#include "nodes/plans/plan_filter_pass.h"
#include "nodes/plans/plan_pitch_mod.h"
#include "nodes/plans/plan_saturate.h"
#include "nodes/plans/plan_convolution.h"
#include "nodes/plans/plan_noise_reduce.h"
#include "process_ui/process_card_constants.h"
#include "process_ui/declarations/filter_constants.h"
#include "process_ui/declarations/declaration_text.h"

namespace pellisar {
namespace {

// The numbers of one knob row: range, step, decimals and suffix.
struct Travel {
    // Callers fill this struct by position, so the order of the fields matters: swapping minimum
    // and maximum, or step and a limit, would still compile.
    double minimum;
    double maximum;
    double step;
    int decimals;
    const char* suffix;
    // Left out by rows with a linear scale; rows that cover several decades pass true as the sixth
    // value.
    bool is_log = false;
};

// Spreads one Travel over a float row and marks it as a knob. The default is passed apart from the
// travel, so rows can share a range and still start at different values. Nothing here checks that
// the default lies inside the range.
ParamSpec knob(const char* key, const char* label, double default_value, Travel travel, std::string tooltip) {
    return {.key = key,
            .label = label,
            .kind = std::string(KIND_FLOAT),
            .default_value = default_value,
            .minimum = travel.minimum,
            .maximum = travel.maximum,
            .step = travel.step,
            .decimals = travel.decimals,
            .suffix = travel.suffix,
            .tooltip = std::move(tooltip),
            .as_knob = true,
            .is_log = travel.is_log};
}

ParamSpec filter_flag(const char* key, const char* label, bool default_value, std::string tooltip) {
    return {.key = key,
            .label = label,
            .kind = std::string(KIND_BOOL),
            .default_value = default_value,
            .tooltip = std::move(tooltip)};
}

// Callers take the default from the same table they pass as choices, which keeps the initial value
// among the labels on offer. Keep to that when adding a row, since no check is made here.
ParamSpec filter_choice(const char* key, const char* label, std::string_view default_value,
                 std::span<const std::string_view> choices, std::string tooltip) {
    return {.key = key,
            .label = label,
            .kind = std::string(KIND_CHOICE),
            .default_value = std::string(default_value),
            .choices = label_list(choices),
            .tooltip = std::move(tooltip)};
}

// These strings are built at program start, before the specs further down that copy them. Moving
// them below those specs would have the specs read strings that are not yet constructed.
const std::string POLES_TOOLTIP = "Cascaded one-pole stages: 1 is 6 dB/oct, 8 is 48 dB/oct.";
const std::string HP_FREQ_TOOLTIP = "Highpass cutoff. Clamped to 20 Hz \u2026 0.35 \u00d7 the sample rate.";
const std::string LP_FREQ_TOOLTIP = "Lowpass cutoff. Clamped to 20 Hz \u2026 0.35 \u00d7 the sample rate.";
// Shared by the EQ bracket and the separate pass filters, so one edit changes all four frequency
// knobs. The knob goes up to 20000 Hz, while the clamp named in the tooltips is lower at common
// rates: 0.35 × 48000 is 16800 Hz.
constexpr Travel BRACKET_FREQ_TRAVEL{BRACKET_FREQ_MIN_HZ, BRACKET_FREQ_MAX_HZ, 10.0, 1, " Hz", true};

// Takes the row by value, ties it to the EQ type and returns it, so it can wrap any builder's
// result. It replaces whatever depends_on and show_for held before.
ParamSpec bracket_row(ParamSpec row) {
    row.depends_on = EQ_KEY_TYPE;
    // Index 3 is the bracket type. _gain_params covers types 0 to 2, so the order of
    // EQ_TYPE_LABELS decides which rows belong to which type.
    row.show_for = {std::string(EQ_TYPE_LABELS[3])};
    return row;
}

// Lists the rows of every EQ type at once: the type choice, the gain slots, then four bracket
// rows. Each row after the first carries its own show_for list, so choosing a type needs no second
// declaration.
ProcessSpec make_eq_spec() {
    std::vector<ParamSpec> params = {
        filter_choice(EQ_KEY_TYPE, "Type", EQ_TYPE_LABELS[0], EQ_TYPE_LABELS,
               tooltip_lines({"3-/5-/8-Band are fixed peaking layouts.",
                              "Bracket is a highpass + lowpass with independent slopes."}))};
    // The vector returned by _gain_params lives until the loop ends, so its rows can be moved out
    // instead of copied.
    for (ParamSpec& slot : _gain_params()) params.push_back(std::move(slot));
    params.push_back(bracket_row(knob(EQ_KEY_HP_FREQ, "HP Freq", BRACKET_HP_DEFAULT, BRACKET_FREQ_TRAVEL, HP_FREQ_TOOLTIP)));
    // Has its own tooltip instead of LP_FREQ_TOOLTIP, because in the bracket the lowpass is also
    // bound by the highpass cutoff, a limit that the separate Lowpass process has no use for.
    params.push_back(bracket_row(knob(EQ_KEY_LP_FREQ, "LP Freq", BRACKET_LP_DEFAULT, BRACKET_FREQ_TRAVEL,
                                      "Lowpass cutoff. Never allowed below the highpass.")));
    // Both slopes use the same choices and default but separate keys, so the highpass can be steep
    // while the lowpass stays gentle.
    params.push_back(bracket_row(
        filter_choice(EQ_KEY_HP_POLES, "HP Poles", BRACKET_POLES_DEFAULT_LABEL, BRACKET_POLE_CHOICES, POLES_TOOLTIP)));
    params.push_back(bracket_row(
        filter_choice(EQ_KEY_LP_POLES, "LP Poles", BRACKET_POLES_DEFAULT_LABEL, BRACKET_POLE_CHOICES, POLES_TOOLTIP)));
    return {.key = "eq",
            .title = "EQ",
            .description = "Fixed-frequency peaking bands, or a highpass/lowpass bracket.",
            .params = std::move(params),
            .visual = VISUAL_EQ_CURVE,
            .visual_height = EQ_CURVE_H};
}

// Highpass and Lowpass differ only in the arguments given here; rows, range and curve height are
// common to both.
ProcessSpec make_filter_spec(const char* key, const char* title, const char* description, double freq_default,
                             const std::string& freq_tooltip, const char* visual) {
    return {.key = key,
            .title = title,
            .description = description,
            .params = _filter_params(freq_default, freq_tooltip),
            .visual = visual,
            .visual_height = EQ_CURVE_H};
}

// Times are in milliseconds and levels in decibels. The travels leave out the sixth value, so
// these knobs are all linear.
ProcessSpec make_compressor_spec() {
    // The threshold's upper end is the literal 0.0, full scale in dBFS, and only its lower end is
    // a named constant. The ratio goes from 1 to 20 in steps of 0.1, which gives 190 steps.
    return {.key = DYNAMICS_COMPRESSOR,
            .title = "Compressor",
            .description = "Level compression with a fixed 6 dB soft knee.",
            .params = {
                knob(DYNAMICS_KEY_THRESHOLD_DB, "Threshold", COMP_THRESHOLD_DEFAULT,
                     {COMP_THRESHOLD_MIN, 0.0, 0.5, 1, " dBFS"},
                     tooltip_lines({"Level above which reduction begins.", "The knee is a fixed 6 dB, centred here."})),
                knob(DYNAMICS_KEY_RATIO, "Ratio", COMP_RATIO_DEFAULT, {COMP_RATIO_MIN, COMP_RATIO_MAX, 0.1, 1, ":1"},
                     "1:1 is no reduction; 20:1 is near-limiting."),
                knob(DYNAMICS_KEY_ATTACK_MS, "Attack", COMP_ATTACK_DEFAULT,
                     {COMP_ATTACK_MIN, COMP_ATTACK_MAX, 0.1, 1, " ms"},
                     tooltip_lines({"How fast reduction engages. Transients shorter than",
                                    "this pass through before the gain catches up."})),
                knob(DYNAMICS_KEY_RELEASE_MS, "Release", COMP_RELEASE_DEFAULT,
                     {COMP_RELEASE_MIN, COMP_RELEASE_MAX, 1.0, 0, " ms"}, "How fast reduction lets go."),
                knob(DYNAMICS_KEY_MAKEUP_DB, "Makeup", COMP_MAKEUP_DEFAULT,
                     {COMP_MAKEUP_MIN, COMP_MAKEUP_MAX, 0.5, 1, " dB"},
                     "Applied after reduction. It can clip; the log says so."),
                filter_choice(DYNAMICS_KEY_DETECT, "Detect", DETECT_LABELS[0], DETECT_LABELS,
                       tooltip_lines({"Peak follows the waveform (instant attack, 10 ms decay).",
                                      "RMS uses a fixed 10 ms mean-square window \u2014 the smoother",
                                      "choice for sub-bass material."})),
            }};
}

// Borrows the compressor's lower threshold limit and its release range, so a change to
// COMP_THRESHOLD_MIN or the COMP_RELEASE limits moves these knobs too. Only the defaults and the
// ceiling are the limiter's own.
ProcessSpec make_limiter_spec() {
    // The ceiling is set in dBFS, while the 75% in its tooltip is a share of linear amplitude: at
    // 0 dBFS the ceiling is 1.0 and the knee starts at 0.75, about -2.5 dBFS.
    return {.key = DYNAMICS_LIMITER,
            .title = "Limiter",
            .description = "Instant-attack limiting into an exact ceiling.",
            .params = {
                knob(DYNAMICS_KEY_THRESHOLD_DB, "Threshold", LIM_THRESHOLD_DEFAULT,
                     {COMP_THRESHOLD_MIN, 0.0, 0.5, 1, " dBFS"}, "Attack is instantaneous, so nothing crosses this."),
                knob(DYNAMICS_KEY_RELEASE_MS, "Release", LIM_RELEASE_DEFAULT,
                     {COMP_RELEASE_MIN, COMP_RELEASE_MAX, 1.0, 0, " ms"}, "How fast the gain recovers after a peak."),
                knob(DYNAMICS_KEY_CEILING_DB, "Ceiling", LIM_CEILING_DEFAULT, {LIM_CEILING_MIN, 0.0, 0.1, 1, " dBFS"},
                     tooltip_lines({"A hard guarantee: the output never exceeds this.",
                                    "Reached through a soft knee starting at 75% of it."})),
            }};
}

ProcessSpec make_transient_spec() {
    // One travel serves both knobs, so attack and sustain keep the same range: -24 to 24 dB in
    // steps of 0.5, or 97 positions with 0 dB in the middle.
    constexpr Travel db{TRANSIENT_DB_MIN, TRANSIENT_DB_MAX, 0.5, 1, " dB"};
    return {.key = DYNAMICS_TRANSIENT,
            .title = "Transient Shaper",
            .description = "Shape the attack and the body independently.",
            .params = {
                knob(DYNAMICS_KEY_ATTACK_DB, "Attack", TRANSIENT_DB_DEFAULT, db,
                     "Boosts or cuts the initial, sharp transient spikes of the signal."),
                knob(DYNAMICS_KEY_SUSTAIN_DB, "Sustain", TRANSIENT_DB_DEFAULT, db,
                     "Boosts or cuts the lingering body and tail of the signal."),
            }};
}

// Attack and release have the opposite sense to the compressor's: here attack is the gate opening,
// which raises the gain, and release is the fall back to the floor.
ProcessSpec make_noise_gate_spec() {
    // The attack runs from 0.1 to 100 ms, a factor of 1000, so it uses a logarithmic knob to leave
    // room for the short times. The compressor has the same attack range on a linear knob.
    return {.key = DYNAMICS_NOISE_GATE,
            .title = "Noise Gate",
            .description = "Silence the signal below a threshold.",
            .params = {
                knob(DYNAMICS_KEY_THRESHOLD_DB, "Threshold", GATE_THRESHOLD_DEFAULT,
                     {GATE_THRESHOLD_MIN, GATE_THRESHOLD_MAX, 0.5, 1, " dB"},
                     "The volume level the signal must cross for the gate to open and allow audio through."),
                knob(DYNAMICS_KEY_FLOOR_DB, "Floor", GATE_FLOOR_DEFAULT, {GATE_FLOOR_MIN, GATE_FLOOR_MAX, 0.5, 1, " dB"},
                     "The maximum amount of volume reduction applied when the gate is closed."),
                knob(DYNAMICS_KEY_ATTACK_MS, "Attack", GATE_ATTACK_DEFAULT,
                     {GATE_ATTACK_MIN, GATE_ATTACK_MAX, 0.1, 1, " ms", true},
                     "How quickly the gate opens when the signal crosses the threshold."),
                knob(DYNAMICS_KEY_HOLD_MS, "Hold", GATE_HOLD_DEFAULT, {GATE_HOLD_MIN, GATE_HOLD_MAX, 1.0, 0, " ms", true},
                     "How long the gate stays fully open after the signal drops back below the threshold "
                     "(prevents chattering)."),
                knob(DYNAMICS_KEY_RELEASE_MS, "Release", GATE_RELEASE_DEFAULT,
                     {GATE_RELEASE_MIN, GATE_RELEASE_MAX, 1.0, 0, " ms", true},
                     "How quickly the gate fades back down to the Floor level."),
            }};
}

// Holds two independent stages, each with a flag and a knob of its own, and one output trim for
// both. Both flags start off, so a fresh declaration selects neither stage.
ProcessSpec make_saturate_spec() {
    // Squaring a sine gives (1 - cos 2x) / 2: a tone at twice the frequency plus a constant half.
    // That constant is the DC that the Tube tooltip says is corrected.
    return {.key = "saturate",
            .title = "Saturate",
            .description = "Harmonic saturation. Tube adds even harmonics, Soft Clip odd ones.",
            .params = {
                filter_flag(SATURATE_KEY_TUBE, "Tube", false,
                     tooltip_lines({"Squares the waveform to add EVEN harmonics \u2014 the",
                                    "warm, thickening kind. DC-corrected across the region."})),
                knob(SATURATE_KEY_TUBE_AMOUNT, "Amount", TUBE_AMOUNT_DEFAULT,
                     {TUBE_AMOUNT_MIN, TUBE_AMOUNT_MAX, 0.05, 2, ""}, "How much of the squared signal is blended in."),
                filter_flag(SATURATE_KEY_SOFT_CLIP, "Soft Clip", false,
                     "A tanh clipper: rounds peaks and adds ODD harmonics."),
                knob(SATURATE_KEY_DRIVE, "Drive", DRIVE_DEFAULT, {DRIVE_MIN, DRIVE_MAX, 0.1, 1, " x"},
                     tooltip_lines({"Gain into the clipper. 1.0 is the gentlest setting,",
                                    "not a bypass \u2014 untick the box for that."})),
                knob(SATURATE_KEY_TRIM_DB, "Output", SATURATE_TRIM_DEFAULT,
                     {SATURATE_TRIM_MIN_DB, SATURATE_TRIM_MAX_DB, 0.5, 1, " dB"},
                     tooltip_lines({"Saturation changes level. Trim it back here so you can",
                                    "hear the harmonics rather than the loudness."})),
            }};
}

// Four flags, all off by default, are followed by the knobs they concern. Unison has two knobs,
// the others one. The rows set no depends_on, so the pairing shows only in their order and
// wording.
ProcessSpec make_pitch_mod_spec() {
    // Shift adds and ring modulation splits: partials at 100 and 200 Hz shifted by 50 become 150
    // and 250 Hz, no longer an octave apart, while a 440 Hz tone with a 100 Hz carrier gives 340
    // and 540 Hz. For tape pitch, +12 semitones doubles the speed and halves the length.
    return {.key = "pitch_mod",
            .title = "Pitch & Mod",
            .description = "Four frequency-domain effects. Whatever is ticked runs in order.",
            .params = {
                filter_flag(PITCH_MOD_KEY_TAPE_PITCH, "Tape Pitch", false,
                     "Varispeed: pitch and length move together, as on tape."),
                knob(PITCH_MOD_KEY_SEMITONES, "Semitones", PITCH_SEMITONES_DEFAULT,
                     {PITCH_SEMITONES_MIN, PITCH_SEMITONES_MAX, 0.5, 2, " st"},
                     "Up shortens the audio, down lengthens it."),
                filter_flag(PITCH_MOD_KEY_FREQ_SHIFT, "Frequency Shift", false,
                     tooltip_lines({"Moves every partial by a fixed number of Hz, so",
                                    "harmonic ratios are destroyed \u2014 that is the effect.", "Not a pitch shift."})),
                knob(PITCH_MOD_KEY_SHIFT_HZ, "Shift", FREQ_SHIFT_DEFAULT_HZ,
                     {FREQ_SHIFT_MIN_HZ, FREQ_SHIFT_MAX_HZ, 10.0, 1, " Hz"},
                     tooltip_lines({"Negative shifts down. Content below ~200 Hz is",
                                    "attenuated: a Hilbert transformer cannot reach DC."})),
                filter_flag(PITCH_MOD_KEY_RING_MOD, "Ring Mod", false,
                     tooltip_lines({"Multiplies by a sine, giving sum and difference",
                                    "sidebands with the carrier suppressed."})),
                knob(PITCH_MOD_KEY_RING_HZ, "Carrier", RING_MOD_DEFAULT_HZ,
                     {RING_MOD_MIN_HZ, RING_MOD_MAX_HZ, 10.0, 1, " Hz", true},
                     "Low carriers tremolo; high ones turn the sound metallic."),
                filter_flag(PITCH_MOD_KEY_UNISON, "Unison", false,
                     tooltip_lines({"Adds two detuned voices around the original.",
                                    "Stereo gets width; mono is thickened and stays mono."})),
                knob(PITCH_MOD_KEY_DETUNE_CENTS, "Detune", UNISON_DETUNE_DEFAULT,
                     {UNISON_DETUNE_MIN, UNISON_DETUNE_MAX, 1.0, 1, " c"}, "How far apart the two voices sit, in cents."),
                knob(PITCH_MOD_KEY_SPREAD_PCT, "Spread", UNISON_SPREAD_DEFAULT,
                     {UNISON_SPREAD_MIN, UNISON_SPREAD_MAX, 1.0, 0, " %"},
                     "How loud the detuned voices are against the original."),
            }};
}

// These rows only set how the gate treats a noise profile. The profile itself is not a parameter
// here, so nothing in the declaration shows whether one has been captured.
ProcessSpec make_noise_reduction_spec() {
    // The threshold counts standard deviations above the profile's mean: for a bin with mean 10
    // and deviation 2, a setting of 1.5 puts the limit at 13. The two smoothing knobs are
    // logarithmic, as their ranges span factors of 20 and 50.
    return {.key = "noise_reduction",
            .title = "Noise Reduction",
            .description = "Spectral gating against the captured noise profile.",
            .params = {
                knob(NOISE_REDUCE_KEY_AMOUNT, "Amount", NR_AMOUNT_DEFAULT, {NR_AMOUNT_MIN, NR_AMOUNT_MAX, 0.05, 2, ""},
                     tooltip_lines({"How much of the measured noise to remove.",
                                    "1.00 measured \u221225 dB of floor for \u22122 dB of signal."})),
                knob(NOISE_REDUCE_KEY_THRESHOLD, "Threshold", NR_THRESH_DEFAULT,
                     {NR_THRESH_MIN, NR_THRESH_MAX, 0.1, 1, " \u03c3"},
                     tooltip_lines({"How far above the profile's mean a bin must sit to be",
                                    "kept. Higher removes more, and takes more with it."})),
                knob(NOISE_REDUCE_KEY_FREQ_SMOOTH_HZ, "Freq Smooth", NR_FREQ_SMOOTH_DEFAULT,
                     {NR_FREQ_SMOOTH_MIN, NR_FREQ_SMOOTH_MAX, 50.0, 0, " Hz", true},
                     tooltip_lines({"Smooths the gate across frequency. Less smoothing",
                                    "gates more precisely but rings more."})),
                knob(NOISE_REDUCE_KEY_TIME_SMOOTH_MS, "Time Smooth", NR_TIME_SMOOTH_DEFAULT,
                     {NR_TIME_SMOOTH_MIN, NR_TIME_SMOOTH_MAX, 5.0, 0, " ms", true},
                     tooltip_lines({"Smooths the gate over time. Too little chatters on",
                                    "transients; too much smears them."})),
            }};
}

// The impulse response is not among the rows; they cover only the blend, the level and the length
// of the result.
ProcessSpec make_convolution_spec() {
    // Keep the tail is the one flag in this catalogue that starts on. With it a 10 s file and a 2
    // s response give about 12 s; without it the result stays at 10 s.
    return {.key = "convolution",
            .title = "Convolution",
            .description = "Convolve this file with an impulse response.",
            .params = {
                knob(CONVOLUTION_KEY_MIX, "Mix", CONV_MIX_DEFAULT, {CONV_MIX_MIN, CONV_MIX_MAX, 1.0, 0, " %"},
                     "How much of the convolved signal to hear. 0 leaves the audio untouched."),
                knob(CONVOLUTION_KEY_WET_GAIN_DB, "Trim", CONV_GAIN_DEFAULT, {CONV_GAIN_MIN, CONV_GAIN_MAX, 0.5, 1, " dB"},
                     "Applied after the convolved signal is matched to the original's peak."),
                filter_flag(CONVOLUTION_KEY_KEEP_TAIL, "Keep the tail", true,
                     "The file grows by the length of the impulse response. Off truncates back to the original "
                     "length."),
            }};
}

}  // namespace

// Frequencies from 1000 Hz up are divided by 1000 and named in kHz; the limit itself counts as
// kHz, so 1000 gives "1 kHz" and 999 gives "999 Hz".
std::string _band_label(double freq_hz) {
    const bool khz = freq_hz >= 1000.0;
    char text[32];
    // The g format drops trailing zeros and uses a decimal point only where needed: 2500 becomes
    // 2.5 and 63 stays 63. Fifteen significant digits hide binary rounding noise, and the longest
    // result fits the 32 characters.
    std::snprintf(text, sizeof text, "%.15g", khz ? freq_hz / 1000.0 : freq_hz);
    return std::string(text) + (khz ? " kHz" : " Hz");
}

// Makes one row per slot instead of one per band and type, so a slot keeps its key and value when
// the type changes and only its label differs. With 3 bands in a type, slots 0 to 2 list that type
// and slot 3 onwards do not.
std::vector<ParamSpec> _gain_params() {
    std::vector<ParamSpec> slots;
    for (int slot = 0; slot < EQ_GAIN_SLOTS; ++slot) {
        // Key and label are placeholders: the key is set just below, and the label comes from the
        // first type that has this band. The tooltip counts from one, so slot 0 reads as band 1.
        ParamSpec row = knob("", "", 0.0, {EQ_GAIN_MIN_DB, EQ_GAIN_MAX_DB, 0.5, 1, " dB"},
                             "Peaking gain for band " + std::to_string(slot + 1) + ".");
        row.key = eq_gain_key(slot);
        row.depends_on = EQ_KEY_TYPE;
        // Only the three peaking types have bands; type 3 is the bracket, whose rows come from
        // bracket_row.
        for (int type = 0; type < 3; ++type) {
            const auto bands = EQ_BAND_TABLE[static_cast<size_t>(type)];
            // Tested before the table is indexed, as a shorter layout has no entry for the higher
            // slots.
            if (static_cast<int>(bands.size()) <= slot) continue;
            const std::string label = _band_label(bands[static_cast<size_t>(slot)].first);
            // An empty show_for marks the first type that reaches this slot, so this test has to
            // come before the type is added below. The later types leave the row's label alone and
            // put theirs in variants.
            if (row.show_for.empty()) row.label = label;
            row.show_for.emplace_back(EQ_TYPE_LABELS[static_cast<size_t>(type)]);
            // The variant changes only the label, so range, step and default stay the same for
            // each type.
            row.variants[std::string(EQ_TYPE_LABELS[static_cast<size_t>(type)])] = ParamOverride{.label = label};
        }
        slots.push_back(std::move(row));
    }
    return slots;
}

// Uses the same travel, pole choices and default as the bracket rows, but without bracket_row, so
// these rows are not tied to an EQ type.
std::vector<ParamSpec> _filter_params(double freq_default, const std::string& freq_tooltip) {
    return {knob(FILTER_PASS_KEY_FREQ, "Frequency", freq_default, BRACKET_FREQ_TRAVEL, freq_tooltip),
            filter_choice(FILTER_PASS_KEY_POLES, "Poles", BRACKET_POLES_DEFAULT_LABEL, BRACKET_POLE_CHOICES, POLES_TOOLTIP)};
}

// No spec here reads another one, but each needs the strings defined above it.
const ProcessSpec EQ_SPEC = make_eq_spec();
const ProcessSpec HIGHPASS_SPEC =
    make_filter_spec(FILTER_PASS_HIGHPASS, "Highpass",
                     "Cascaded one-pole highpass. The same filter as the EQ's Bracket mode, on its own.",
                     BRACKET_HP_DEFAULT, HP_FREQ_TOOLTIP, VISUAL_HIGHPASS_CURVE);
const ProcessSpec LOWPASS_SPEC =
    make_filter_spec(FILTER_PASS_LOWPASS, "Lowpass",
                     "Cascaded one-pole lowpass. The same filter as the EQ's Bracket mode, on its own.",
                     BRACKET_LP_DEFAULT, LP_FREQ_TOOLTIP, VISUAL_LOWPASS_CURVE);
const ProcessSpec COMPRESSOR_SPEC = make_compressor_spec();
const ProcessSpec LIMITER_SPEC = make_limiter_spec();
const ProcessSpec TRANSIENT_SPEC = make_transient_spec();
const ProcessSpec NOISE_GATE_SPEC = make_noise_gate_spec();
const ProcessSpec SATURATE_SPEC = make_saturate_spec();
const ProcessSpec PITCH_MOD_SPEC = make_pitch_mod_spec();
const ProcessSpec NOISE_REDUCTION_SPEC = make_noise_reduction_spec();
const ProcessSpec CONVOLUTION_SPEC = make_convolution_spec();

// Holds addresses of the specs above, not copies, so both lookups return the same object for a
// dynamics key. The key constants are the same ones the specs use as their own key; keep them
// matched when adding an entry.
const std::vector<std::pair<std::string_view, const ProcessSpec*>> DYNAMICS_SPECS = {
    {DYNAMICS_COMPRESSOR, &COMPRESSOR_SPEC},
    {DYNAMICS_LIMITER, &LIMITER_SPEC},
    {DYNAMICS_TRANSIENT, &TRANSIENT_SPEC},
    {DYNAMICS_NOISE_GATE, &NOISE_GATE_SPEC},
};

// Walks the table in order and compares the exact text, so case matters. Callers have to check for
// null before using the result.
const ProcessSpec* find_dynamics_spec(std::string_view key) {
    for (const auto& [kind, spec] : DYNAMICS_SPECS)
        if (kind == key) return spec;
    return nullptr;
}

// Covers the whole family, dynamics included, by comparing each spec's own key. The list is
// separate from DYNAMICS_SPECS, so a new dynamics process has to be added in both places to be
// found by both functions.
const ProcessSpec* find_filter_spec(std::string_view key) {
    for (const ProcessSpec* spec : {&EQ_SPEC, &HIGHPASS_SPEC, &LOWPASS_SPEC, &COMPRESSOR_SPEC, &LIMITER_SPEC,
                                    &TRANSIENT_SPEC, &NOISE_GATE_SPEC, &SATURATE_SPEC, &PITCH_MOD_SPEC,
                                    &NOISE_REDUCTION_SPEC, &CONVOLUTION_SPEC})
        if (spec->key == key) return spec;
    return nullptr;
}

}  // namespace pellisar
