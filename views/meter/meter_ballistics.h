#pragma once
// The level meter's arithmetic without the widget: decibels of a linear level and one
// channel's bars after an update (instant rise, timed fall, peak hold, highest peak).

namespace pellisar {

// 20·log10(v) for a finite v above METER_SILENCE_LINEAR, otherwise METER_MIN_DB.
double _to_db(double linear);

// One channel, in dB relative to full scale. Levels are not clamped to the scale when
// stored (a peak above full scale stays above it); only drawing clamps them.
struct MeterChannel {
    double peak;
    double rms;
    double hold;
    double maximum;
    double hold_deadline = 0.0;  // seconds on the meter's clock

    static MeterChannel silent();

    // One update at `now` seconds, `dt` seconds after the previous one: peak and RMS
    // rise at once and fall at METER_FALL_DB_PER_SEC; the hold line follows a new
    // highest peak and keeps it METER_HOLD_SEC before falling at
    // METER_HOLD_FALL_DB_PER_SEC; the maximum only rises.
    void advance(double peak_db, double rms_db, double now, double dt);

    // Bars and hold back to the floor; the maximum stays.
    void silence();
};

}  // namespace pellisar
