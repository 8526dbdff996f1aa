/*
 * Converts linear levels to dB and moves one channel's bars, hold line and maximum by elapsed
 * time; the caller supplies the clock reading and the interval.
 */
#include "meter/meter_ballistics.h"

#include <algorithm>
#include <cmath>

#include "meter/meter_constants.h"

namespace pellisar {

double _to_db(double linear) {
    // Keeps zero, negative and non-finite input away from the logarithm; 0.5 gives about -6.0.
    if (!std::isfinite(linear) || linear <= METER_SILENCE_LINEAR) return METER_MIN_DB;
    return 20.0 * std::log10(linear);
}

MeterChannel MeterChannel::silent() { return {METER_MIN_DB, METER_MIN_DB, METER_MIN_DB, METER_MIN_DB, 0.0}; }

void MeterChannel::advance(double peak_db, double rms_db, double now, double dt) {
    const double fall = METER_FALL_DB_PER_SEC * dt;
    peak = std::max(peak_db, peak - fall);
    rms = std::max(rms_db, rms - fall);
    // An equal peak counts too and restarts the hold time, so a steady tone keeps its line still.
    if (peak_db >= hold) {
        hold = peak_db;
        hold_deadline = now + METER_HOLD_SEC;
    } else if (now >= hold_deadline) {
        hold = std::max(peak_db, hold - METER_HOLD_FALL_DB_PER_SEC * dt);
    }
    maximum = std::max(maximum, peak_db);
}

void MeterChannel::silence() {
    peak = METER_MIN_DB;
    rms = METER_MIN_DB;
    hold = METER_MIN_DB;
    hold_deadline = 0.0;
}

}  // namespace pellisar
