#pragma once
// Reading a stored value as a flag, whatever kind it was stored as.

#include <nlohmann/json.hpp>

namespace pellisar {

// A stored value read as a flag: booleans as they are, numbers by being non-zero, texts,
// lists and objects by being non-empty, null as false.
bool setting_truth(const nlohmann::ordered_json& value);

}  // namespace pellisar
