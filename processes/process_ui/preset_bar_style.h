#pragma once
// The preset row's style sheet, built from the live palette on every call.

#include <QString>

namespace pellisar {

// Object names the sheet styles: the browse button, the "+" and "−" buttons, the field.
inline constexpr char PRESET_BROWSE_OBJECT[] = "PresetBrowse";
inline constexpr char PRESET_SMALL_OBJECT[] = "PresetSmall";
inline constexpr char PRESET_FIELD_OBJECT[] = "PresetName";

QString preset_bar_qss();

}  // namespace pellisar
