#pragma once
// The file bar's style sheet, built from the live palette on every call. The fill of a
// pill belongs to its container, so the close button sits inside the highlight; the
// close button lights only under its own hover.

#include <QString>

namespace pellisar {

QString file_bar_qss();

}  // namespace pellisar
