/*
 * Converts pitch shifts to length ratios, where a full octave up gives exactly one half.
 */
#include "helpers_dsp/pitch_ratios.h"

#include <cmath>

namespace pellisar {

std::pair<double, double> unison_ratios(double cents) {
    return {std::exp2(-cents / 1200.0), std::exp2(cents / 1200.0)};
}

double tape_ratio(double semitones) {
    return std::exp2(-semitones / 12.0);
}

}  // namespace pellisar
