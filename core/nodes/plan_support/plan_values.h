#pragma once
// Reading a planner's values map by key: an absent key (or null, or a map that is no
// object) gives the planner's default; a value of the wrong kind is refused with
// std::invalid_argument naming the planner's label and the key, before anything is
// built.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "nodes/plan_support/plan_types.h"

namespace pellisar {

// A finite number.
// std::invalid_argument "{label}: unknown process kind \"{kind}\"" for a planner
// handed a kind it does not run.
[[noreturn]] void raise_unknown_kind(std::string_view kind, std::string_view label);

double value_number(const ProcessValues& values, std::string_view key, double fallback, std::string_view label);
// A text.
std::string value_text(const ProcessValues& values, std::string_view key, std::string_view fallback,
                       std::string_view label);
// A boolean, or a number (non-zero is true).
bool value_flag(const ProcessValues& values, std::string_view key, bool fallback, std::string_view label);
// A list of whole numbers; absent or null gives std::nullopt. Entries beyond the int
// range count as −1 (dropped where −1 means "none").
std::optional<std::vector<int>> value_index_list(const ProcessValues& values, std::string_view key,
                                                 std::string_view label);

// "1 channel", "2 channels": a channel count as the planners' messages write it.
std::string channel_count_text(int64_t n);

}  // namespace pellisar
