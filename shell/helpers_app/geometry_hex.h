#pragma once
// A widget's saved geometry as lower-case hexadecimal text, the form the settings keep.
// GUI thread only; neither function raises.

#include <optional>
#include <string>

class QWidget;

namespace pellisar {

// Qt's saved-geometry blob of `widget` in lower-case hex; none when Qt gives nothing.
std::optional<std::string> geometry_to_hex(const QWidget* widget);

// Decodes `hex` and hands it to Qt's geometry restore; false for an absent or empty
// text, text that is not hex, or a blob Qt rejects.
bool restore_geometry_hex(QWidget* widget, const std::optional<std::string>& hex);

}  // namespace pellisar
