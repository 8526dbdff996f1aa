#pragma once
// The toolbar's own sheets beside the house styles: the record and play buttons, the
// time readout and the separators. Built from the live palette on every call.

#include <QString>

namespace pellisar {

QString record_button_qss();
QString play_button_qss();
QString time_readout_qss();
QString separator_qss();  // declarations for the separator label itself

}  // namespace pellisar
