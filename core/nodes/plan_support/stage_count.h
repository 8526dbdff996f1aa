#pragma once
// The stage count of a Bracket side as the values map carries it: a number or its
// text ("2"), clamped to BRACKET_POLES_MIN … BRACKET_POLES_MAX.

#include <string_view>

#include "nodes/plan_support/plan_types.h"

namespace pellisar {

// The count under `key`, rounded half to even and clamped; absent gives `fallback`
// (clamped too). A text that is not a finite number, or another kind of value, is
// refused with std::invalid_argument naming `label` and the key.
int stage_count_value(const ProcessValues& values, std::string_view key, int fallback, std::string_view label);

}  // namespace pellisar
