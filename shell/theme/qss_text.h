#pragma once
// Small text helpers shared by the style sheet builders.

#include <QString>

#include <initializer_list>
#include <utility>

#include "app_constants/palette.h"

namespace pellisar {

// "selector { name: value; ... }" followed by a line end.
QString qss_rule(const QString& selector, std::initializer_list<std::pair<const char*, QString>> declarations);

// "name: value; ..." without a selector, for a widget's own sheet.
QString qss_declarations(std::initializer_list<std::pair<const char*, QString>> declarations);

// A family name in single quotes, with any quote or backslash dropped so it cannot end
// the quoted text.
QString qss_quoted_family(const QString& family);

// "1px solid <colour>".
QString qss_border(const ColorEntry& colour);

// "<n>px".
QString px(int n);

}  // namespace pellisar
