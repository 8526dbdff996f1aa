#pragma once
// Steps and label texts of the waveform's time ruler.

#include <cstdint>
#include <span>
#include <string>

namespace pellisar {

// The finest step of `ladder` (finest first; RULER_TIME_STEPS or RULER_SAMPLE_STEPS)
// whose spacing step / span * width_px is at least min_spacing_px; the coarsest step
// when none is wide enough, or when span or width is 0 or less. `ladder` must not be
// empty. Cost: O(ladder size).
double ruler_step(double span, double width_px, double min_spacing_px,
                  std::span<const double> ladder);
std::int64_t ruler_step(double span, double width_px, double min_spacing_px,
                        std::span<const std::int64_t> ladder);

// Decimal places a time label needs at `step_seconds`: 0 from one second up, otherwise
// the smallest whole number not below -log10(step), within 0 ... 6.
int ruler_decimals(double step_seconds);

// A ruler label: h:mm:ss, with `decimals` > 0 followed by a point and exactly that many
// digits of the time rounded to that many places first (so 59.9996 s at 3 places reads
// 0:01:00.000); with 0 decimals the seconds are truncated. Negative or non-finite times
// count as 0; more than 6 decimals count as 6.
std::string fmt_ruler_time(double seconds, int decimals);

}  // namespace pellisar
