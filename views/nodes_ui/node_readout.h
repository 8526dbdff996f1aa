#pragma once
// The footer's selection and cursor readout: its text, the space it reserves and the
// form that fits, and the zoom slider's ratio tooltip.

#include <QFontMetricsF>
#include <QString>

#include <cstdint>
#include <vector>

namespace pellisar {

class WaveDocument;

// The selected channels after "Sel": empty when every channel is selected; else a space
// and the channels joined with "+", as "L"/"R" (2 channels), "L"/"R"/"Ls"/"Rs"
// (4 channels) or "Ch<n>" (1-based) otherwise.
QString readout_scope(const std::vector<int>& selected, int channel_count);

// "Sel{scope} {length} · Cur {cursor}" with a selection, "Cur {cursor}" without one,
// empty without a document; durations in `mode` ("hms" or "samples").
QString readout_text(const WaveDocument* doc, const QString& mode);

struct ReadoutFit {
    double width = 0;  // 0: nothing shown
    QString shown;
};

// The widest form of `text` whose reserve (the document's whole length `widest` in
// every number's place) fits `available`, else the last form elided into the hard
// width. The reserve never depends on the numbers shown, so cursor moves keep the width.
ReadoutFit fit_readout(const QString& text, const QString& widest, double available, double scale,
                       const QFontMetricsF& metrics);

// "1:f" for f ≥ 1 frames per pixel, else "1/f:1", each with three significant digits.
QString zoom_ratio_text(double frames_per_px);

}  // namespace pellisar
