#pragma once
// Lookup of the catalogue's declarations by process key.

#include <string_view>

#include "process_ui/declarations/process_declaration.h"

namespace pellisar {

// The catalogue declaration whose key is `key` (the families' lists, then the operation
// table's rows), or null; the per-use declarations (exact Trim, Combine Audio) are not in
// the catalogue.
const ProcessSpec* find_process_spec(std::string_view key);

}  // namespace pellisar
