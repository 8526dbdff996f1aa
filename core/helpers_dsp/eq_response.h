#pragma once
// Magnitude response of the equalizer chain, for the curves the cards draw.

#include <span>
#include <vector>

namespace pellisar {

// |H| in dB at each frequency, floored at −240 dB: the product of the complex responses
// of the sections eq_plan_bands plans for the code, gains and rate, or for type code 3 the
// clamped Bracket cascades (stage counts taken as given, 0 being the identity; negative
// counts read as 0). Throws std::invalid_argument when the rate is not a positive
// number. Cost: O(frequencies · sections).
std::vector<double> eq_response_db(std::span<const double> freqs, double rate, int type_code,
                                   std::span<const double> gains = {}, double hp_hz = 20.0,
                                   int hp_stages = 2, double lp_hz = 20000.0, int lp_stages = 2);

}  // namespace pellisar
