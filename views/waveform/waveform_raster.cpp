#include "waveform/waveform_raster.h"

#include "nodes/wave_document.h"
#include "waveform/waveform_palette.h"

namespace pellisar {

RasterKey make_raster_key(int64_t version, FrameRange view, double width, double height, double device_scale,
                          int64_t palette_epoch) {
    return {version, view, width, height, device_scale, palette_epoch};
}
EnvelopeRegime envelope_regime(double) { return EnvelopeRegime::columns; }
QImage render_envelope(const WaveDocument&, FrameRange, QSize pixels, double, const WaveformPalette&) {
    return QImage(pixels, QImage::Format_ARGB32_Premultiplied);
}

}  // namespace pellisar
