#pragma once
// Recent-file lists: path texts, newest first, at most RECENT_FILES_MAX entries.

#include <cstddef>
#include <string>
#include <vector>

#include "app_constants/services_constants.h"

namespace pellisar {

// A new list: `path`, then the entries of `recent` that differ from it (exact text
// comparison) in their order, cut to `cap` entries. `recent` is not changed.
std::vector<std::string> add_recent(const std::vector<std::string>& recent, const std::string& path,
                                    std::size_t cap = RECENT_FILES_MAX);

}  // namespace pellisar
