#pragma once
// Length ratios (output over input) for resampling-based pitch changes.

#include <utility>

namespace pellisar {

// (2^(−cents / 1200), 2^(cents / 1200)): the first shortens its voice, so it sounds
// higher (the up voice); the second is the down voice.
std::pair<double, double> unison_ratios(double cents);

// 2^(−semitones / 12): varispeed, pitch and length move together (+12 halves the length).
double tape_ratio(double semitones);

}  // namespace pellisar
