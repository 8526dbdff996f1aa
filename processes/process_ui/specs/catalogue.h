#pragma once
// Lookup of the catalogue's specs by process key.

#include <string_view>

#include "process_ui/specs/process_spec.h"

namespace pellisar {

// The catalogue spec whose key is `key`, or null; the per-use specs (exact Trim,
// Combine Audio) are not in the catalogue.
const ProcessSpec* find_process_spec(std::string_view key);

}  // namespace pellisar
