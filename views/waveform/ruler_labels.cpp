#include "waveform/ruler_labels.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "waveform/waveform_constants.h"

namespace pellisar {
namespace {

template <typename Step>
Step pick_step(double span, double width_px, double min_spacing_px, std::span<const Step> ladder) {
    if (!(span > 0.0) || !(width_px > 0.0)) return ladder.back();
    for (Step step : ladder) {
        if (static_cast<double>(step) / span * width_px >= min_spacing_px) return step;
    }
    return ladder.back();
}

std::string clock_text(long long whole_seconds) {
    char text[48];
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", whole_seconds / 3600,
                  whole_seconds % 3600 / 60, whole_seconds % 60);
    return text;
}

// Beyond this a label is meaningless and the scaled value could leave the 64-bit range.
constexpr double LABEL_SECONDS_MAX = 1e12;

}  // namespace

double ruler_step(double span, double width_px, double min_spacing_px,
                  std::span<const double> ladder) {
    return pick_step(span, width_px, min_spacing_px, ladder);
}

std::int64_t ruler_step(double span, double width_px, double min_spacing_px,
                        std::span<const std::int64_t> ladder) {
    return pick_step(span, width_px, min_spacing_px, ladder);
}

int ruler_decimals(double step_seconds) {
    if (step_seconds >= 1.0) return 0;
    if (!(step_seconds > 0.0)) return RULER_DECIMALS_MAX;
    // The small allowance keeps steps such as 1e-5, whose logarithm lands a hair past
    // the whole number in binary, at the count of places they really need.
    const double places = std::ceil(-std::log10(step_seconds) - 1e-9);
    return std::clamp(static_cast<int>(places), 0, RULER_DECIMALS_MAX);
}

std::string fmt_ruler_time(double seconds, int decimals) {
    if (!std::isfinite(seconds) || seconds < 0.0) seconds = 0.0;
    seconds = std::min(seconds, LABEL_SECONDS_MAX);
    if (decimals <= 0) return clock_text(static_cast<long long>(seconds));
    decimals = std::min(decimals, RULER_DECIMALS_MAX);
    long long scale = 1;
    for (int i = 0; i < decimals; ++i) scale *= 10;
    const auto scaled = static_cast<long long>(std::nearbyint(seconds * static_cast<double>(scale)));
    // Room for any long long, although the remainder has at most `decimals` digits:
    // the compiler cannot see that bound and would report a possible truncation.
    char fraction[24];
    std::snprintf(fraction, sizeof fraction, ".%0*lld", decimals, scaled % scale);
    return clock_text(scaled / scale) + fraction;
}

}  // namespace pellisar
