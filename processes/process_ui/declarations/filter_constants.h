/*
 * Holds plain compile-time numbers and labels that the row builders can read while the program's
 * constants are still being set up. Most come in pairs of a lower and an upper limit for one knob,
 * with the unit in the name or given by the row that uses them. Being inline, each has a single
 * definition however many sources include it.
 */
#pragma once
// Ranges, defaults and choice tables of the filter, dynamics and effect processes (the
// defaults their planners also read live in core). Labels are what the values maps carry.

#include <array>
#include <string_view>

#include "common/core_constants.h"

namespace pellisar {

// EQ band slots and the bracket filters
inline constexpr double EQ_GAIN_MIN_DB = -24.0;
// As a peaking gain, 24 dB is about 15.8 times the amplitude, and -24 dB about a sixteenth.
inline constexpr double EQ_GAIN_MAX_DB = 24.0;
inline constexpr double BRACKET_FREQ_MIN_HZ = 20.0;
inline constexpr double BRACKET_FREQ_MAX_HZ = 20000.0;
inline constexpr std::array<std::string_view, 8> BRACKET_POLE_CHOICES = {"1", "2", "3", "4", "5", "6", "7", "8"};
// Pole counts start at one and indexes at zero, so a default of 2 picks index 1, the label "2". A
// default outside 1 to 8 would stop the build, as a constant expression cannot read past the
// array.
inline constexpr std::string_view BRACKET_POLES_DEFAULT_LABEL = BRACKET_POLE_CHOICES[BRACKET_POLES_DEFAULT - 1];

// Compressor and Limiter
inline constexpr double COMP_THRESHOLD_MIN = -60.0;
// A ratio of 1 leaves the level unchanged; anything smaller would expand instead of compress.
inline constexpr double COMP_RATIO_MIN = 1.0;
inline constexpr double COMP_RATIO_MAX = 20.0;
inline constexpr double COMP_ATTACK_MIN = 0.1;
inline constexpr double COMP_ATTACK_MAX = 100.0;
// The limiter's release knob uses these two limits as well.
inline constexpr double COMP_RELEASE_MIN = 1.0;
inline constexpr double COMP_RELEASE_MAX = 1000.0;
inline constexpr double COMP_MAKEUP_DEFAULT = 0.0;
inline constexpr double COMP_MAKEUP_MIN = -24.0;
inline constexpr double COMP_MAKEUP_MAX = 24.0;
inline constexpr double LIM_CEILING_MIN = -24.0;

// Transient Shaper
inline constexpr double TRANSIENT_DB_MIN = -24.0;
inline constexpr double TRANSIENT_DB_MAX = 24.0;

// Noise Gate
inline constexpr double GATE_THRESHOLD_MIN = -80.0;
inline constexpr double GATE_THRESHOLD_MAX = 0.0;
inline constexpr double GATE_FLOOR_MIN = -80.0;
inline constexpr double GATE_FLOOR_MAX = 0.0;
inline constexpr double GATE_ATTACK_MIN = 0.1;
inline constexpr double GATE_ATTACK_MAX = 100.0;
inline constexpr double GATE_HOLD_MIN = 0.0;
inline constexpr double GATE_HOLD_MAX = 500.0;
inline constexpr double GATE_RELEASE_MIN = 10.0;
inline constexpr double GATE_RELEASE_MAX = 2000.0;

// Saturate
inline constexpr double TUBE_AMOUNT_MIN = 0.0;
inline constexpr double TUBE_AMOUNT_MAX = 1.0;
// Gain into the clipper, so 1.0 feeds the signal in at its own level.
inline constexpr double DRIVE_MIN = 1.0;
inline constexpr double DRIVE_MAX = 10.0;
inline constexpr double SATURATE_TRIM_DEFAULT = 0.0;
inline constexpr double SATURATE_TRIM_MIN_DB = -24.0;
inline constexpr double SATURATE_TRIM_MAX_DB = 24.0;

// Pitch & Mod
inline constexpr double PITCH_SEMITONES_DEFAULT = 0.0;
// Two octaves each way: the speed factor goes from 0.25 to 4.
inline constexpr double PITCH_SEMITONES_MIN = -24.0;
inline constexpr double PITCH_SEMITONES_MAX = 24.0;
inline constexpr double FREQ_SHIFT_DEFAULT_HZ = 0.0;
inline constexpr double FREQ_SHIFT_MIN_HZ = -5000.0;
inline constexpr double FREQ_SHIFT_MAX_HZ = 5000.0;
// At 0.1 Hz one carrier cycle lasts 10 seconds.
inline constexpr double RING_MOD_MIN_HZ = 0.1;
inline constexpr double RING_MOD_MAX_HZ = 20000.0;
inline constexpr double UNISON_DETUNE_MIN = 1.0;
// A hundred cents make one semitone.
inline constexpr double UNISON_DETUNE_MAX = 100.0;
inline constexpr double UNISON_SPREAD_MIN = 0.0;
inline constexpr double UNISON_SPREAD_MAX = 100.0;

// Noise Reduction and its profile
inline constexpr double NR_AMOUNT_MIN = 0.0;
inline constexpr double NR_AMOUNT_MAX = 1.0;
inline constexpr double NR_THRESH_MIN = 0.5;
inline constexpr double NR_THRESH_MAX = 5.0;
inline constexpr double NR_FREQ_SMOOTH_MIN = 100.0;
inline constexpr double NR_FREQ_SMOOTH_MAX = 2000.0;
inline constexpr double NR_TIME_SMOOTH_MIN = 10.0;
inline constexpr double NR_TIME_SMOOTH_MAX = 500.0;
inline constexpr double NR_MIN_PROFILE_MS = 100.0;
// At 48 kHz this is 12000 frames, and the 100 ms above is 4800.
inline constexpr double NR_GOOD_PROFILE_MS = 250.0;

// Convolution
inline constexpr double CONV_MIX_DEFAULT = 100.0;
inline constexpr double CONV_MIX_MIN = 0.0;
inline constexpr double CONV_MIX_MAX = 100.0;
inline constexpr double CONV_GAIN_DEFAULT = 0.0;
inline constexpr double CONV_GAIN_MIN = -24.0;
inline constexpr double CONV_GAIN_MAX = 24.0;
// In seconds, unlike the millisecond limits above: 1,440,000 frames per channel at 48 kHz.
inline constexpr double CONV_IR_MAX_SECONDS = 30.0;

}  // namespace pellisar
