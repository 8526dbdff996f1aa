#pragma once
// The cached envelope picture: its key and the renderer. The raster holds only the
// lane centre lines and the envelope of the visible range, drawn at device resolution;
// everything else is painted live over it.

#include <QImage>
#include <QSize>

#include <cstdint>

#include "nodes/frame_range.h"

namespace pellisar {

class SegmentList;
struct WaveformPalette;

// Everything that changes the raster's picture. Sizes are rounded to 2 decimals and the
// device scale to 3 before they enter the key. The peak coverage grows while a scan
// fills the pyramids, so the picture is rendered anew as columns fill and once more
// when the scan completes.
struct RasterKey {
    int64_t version = 0;
    FrameRange view;
    int64_t peak_coverage = 0;
    double width = 0.0;
    double height = 0.0;
    double device_scale = 1.0;
    int64_t palette_epoch = 0;

    bool operator==(const RasterKey&) const = default;
};

RasterKey make_raster_key(int64_t version, FrameRange view, int64_t peak_coverage, double width, double height,
                          double device_scale, int64_t palette_epoch);

// How far the peak scans of the content's stores got: the sum, over its distinct stores,
// of the frames a partial pyramid covers, or the frames plus one plus the revision of a
// complete one (0 without a pyramid). Every published step of a scan raises it, and so
// does a pyramid redone for a file cut short. Read it before the columns it guards.
// Cost: one pass over the segments.
int64_t peak_coverage(const SegmentList& content);

// How frames are drawn at `frames_per_device_px`: per-column extremes from the peak
// pyramids, a polyline through the samples, or the polyline with a dot on each sample.
enum class EnvelopeRegime { columns, lines, dots };
EnvelopeRegime envelope_regime(double frames_per_device_px);

// A transparent image of `pixels` with the lane centre lines and the envelope of `view`
// of `content` drawn into it with antialiasing; `device_scale` sizes the lane gap, the
// pen and the dots. One pass over the visible columns: the column regime reads the
// stores' pyramids (what a running scan has published), the finer ones at most about
// two samples per pixel column.
QImage render_envelope(const SegmentList& content, FrameRange view, QSize pixels, double device_scale,
                       const WaveformPalette& palette);

}  // namespace pellisar
