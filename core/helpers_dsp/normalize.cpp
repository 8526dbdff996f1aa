/*
 * Turns measured peaks into gains, one per channel or one shared by all; both ways apply the same
 * per-peak rule, and the 32-bit overload widens its peaks and hands over.
 */
#include "helpers_dsp/normalize.h"

#include "common/core_constants.h"

namespace pellisar {
namespace {

double gain_for_peak(double peak, double target, bool ceiling_only) {
    // Negated so that NaN, which fails every comparison, also gives 1.0; zero never reaches the
    // division.
    if (!(peak > 0.0)) return 1.0;
    if (ceiling_only && peak <= target) return 1.0;
    return target / peak;
}

}  // namespace

std::vector<double> normalize_gains(const std::vector<double>& peaks, double target_lin,
                                    std::string_view mode, bool per_channel) {
    const bool ceiling_only = mode == NORMALIZE_MODE_CEILING;
    if (per_channel) {
        std::vector<double> gains;
        gains.reserve(peaks.size());
        for (double peak : peaks) gains.push_back(gain_for_peak(peak, target_lin, ceiling_only));
        return gains;
    }
    if (peaks.empty()) return {1.0};
    double largest = 0.0;
    // NaN fails this test and is passed over. Outside ceiling mode, peaks 0.5 and 0.25 with target
    // 1.0 give 2.0 here, but 2.0 and 4.0 per channel.
    for (double peak : peaks)
        if (peak > largest) largest = peak;
    return {gain_for_peak(largest, target_lin, ceiling_only)};
}

std::vector<double> normalize_gains(std::span<const float> peaks, double target_lin,
                                    std::string_view mode, bool per_channel) {
    return normalize_gains(std::vector<double>(peaks.begin(), peaks.end()), target_lin, mode, per_channel);
}

}  // namespace pellisar
