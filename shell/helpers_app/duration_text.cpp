/*
 * Formats a frame count by rounding it once to whole milliseconds and splitting that total into
 * clock fields.
 */
#include "helpers_app/duration_text.h"

#include <cstdio>

namespace pellisar {
namespace {

using Wide = __int128;

// n / d rounded to the nearest whole number, ties to the even neighbour (n >= 0, d > 0).
Wide divide_half_even(Wide n, Wide d) {
    // With d = 2000, n = 1000 leaves q = 0 and a tie, so 0 stays; n = 3000 gives q = 1 and a tie,
    // so it becomes 2.
    Wide q = n / d;
    const Wide twice_rest = 2 * (n % d);
    if (twice_rest > d || (twice_rest == d && q % 2 != 0)) ++q;
    return q;
}

}  // namespace

std::string fmt_duration(std::int64_t frames, std::int64_t sample_rate, std::string_view mode) {
    if (mode == TIME_MODE_SAMPLES) return std::to_string(frames);
    const std::int64_t rate = sample_rate < 1 ? 1 : sample_rate;
    const bool negative = frames < 0;
    // Widened before negating, because the smallest 64-bit value has no positive 64-bit
    // counterpart; the product with 1000 needs the room as well.
    const Wide magnitude = negative ? -static_cast<Wide>(frames) : static_cast<Wide>(frames);
    const Wide total_ms = divide_half_even(magnitude * 1000, rate);
    const auto hours = static_cast<unsigned long long>(total_ms / 3600000);
    const auto minutes = static_cast<unsigned>(total_ms % 3600000 / 60000);
    const auto seconds = static_cast<unsigned>(total_ms % 60000 / 1000);
    const auto millis = static_cast<unsigned>(total_ms % 1000);
    char text[64];
    std::snprintf(text, sizeof text, "%s%llu:%02u:%02u.%03u", negative ? "-" : "", hours, minutes,
                  seconds, millis);
    return text;
}

}  // namespace pellisar
