#pragma once
// The house style of the inspectors' tree widgets (the RIFF Reader's report, the NKS
// card's type and character lists).

#include <QString>

namespace pellisar {

// The style sheet of a QTreeView and its header and vertical scroll bar, built from the
// live palette at each call.
QString tree_stylesheet();

}  // namespace pellisar
