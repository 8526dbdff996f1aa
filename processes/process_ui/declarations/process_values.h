#pragma once
// Reading one value of a process's values map (a card's values, a heart's figures): the
// value under its name when it has the wanted type, else the fallback the caller names.
// Shared by the hearts and the appliers of every family. Qt-free.

#include <string>
#include <string_view>

#include "nodes/plan_support/plan_types.h"

namespace pellisar {

std::string string_value(const ProcessValues& values, std::string_view name, std::string_view fallback);
double number_value(const ProcessValues& values, std::string_view name, double fallback);
bool flag_value(const ProcessValues& values, std::string_view name, bool fallback = false);

}  // namespace pellisar
