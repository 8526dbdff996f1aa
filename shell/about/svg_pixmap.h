#pragma once
// SVG files for the About logo and the canvas watermark: a square rendering at the
// screen's pixel density and a usable/missing/invalid verdict. GUI thread (the
// application object must exist for pixmaps).

#include <QPixmap>
#include <QString>

#include <optional>

namespace pellisar {

inline constexpr char SVG_STATUS_OK[] = "ok";
inline constexpr char SVG_STATUS_MISSING[] = "missing";
inline constexpr char SVG_STATUS_INVALID[] = "invalid";

// A square transparent pixmap of `size` logical pixels (round(size × max(0.5, dpr))
// device pixels, ties to even, at least 1) with the SVG drawn centred at its own aspect
// ratio; none for an empty path, a missing file or an invalid SVG. Parses the file once.
std::optional<QPixmap> render_svg_pixmap(const QString& path, int size, double dpr = 1.0);

// "missing" for an empty path or a file that does not exist, "ok" when it parses as an
// SVG, "invalid" otherwise.
QString svg_status(const QString& path);

}  // namespace pellisar
