#include "waveform/waveform_palette.h"

namespace pellisar {

WaveformPalette build_waveform_palette(double) { return {}; }

}  // namespace pellisar
