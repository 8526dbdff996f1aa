#pragma once
// The declarations of the filter, dynamics and effect processes, built once when the program
// starts (read them after that, never from another static initialiser).

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "process_ui/declarations/process_declaration.h"

namespace pellisar {

extern const ProcessSpec EQ_SPEC;
extern const ProcessSpec HIGHPASS_SPEC;
extern const ProcessSpec LOWPASS_SPEC;
extern const ProcessSpec COMPRESSOR_SPEC;
extern const ProcessSpec LIMITER_SPEC;
extern const ProcessSpec TRANSIENT_SPEC;
extern const ProcessSpec NOISE_GATE_SPEC;
extern const ProcessSpec SATURATE_SPEC;
extern const ProcessSpec PITCH_MOD_SPEC;
extern const ProcessSpec NOISE_REDUCTION_SPEC;
extern const ProcessSpec CONVOLUTION_SPEC;

// The dynamics processes by command key, in this order: compressor, limiter, transient,
// noise_gate.
extern const std::vector<std::pair<std::string_view, const ProcessSpec*>> DYNAMICS_SPECS;

// The declaration of the dynamics process `key` in DYNAMICS_SPECS, or null (`eq` is not one).
const ProcessSpec* find_dynamics_spec(std::string_view key);

// The label of an EQ band at `freq_hz`: "63 Hz", "1 kHz", "2.5 kHz" (shortest form).
std::string _band_label(double freq_hz);

// The EQ's eight gain slots, shared by the peaking types that have that many bands.
std::vector<ParamSpec> _gain_params();

// The Highpass or Lowpass rows: a frequency with the given default and tooltip, and
// the pole count.
std::vector<ParamSpec> _filter_params(double freq_default, const std::string& freq_tooltip);

// The catalogue declaration of this family under `key`, or null.
const ProcessSpec* find_filter_spec(std::string_view key);

}  // namespace pellisar
