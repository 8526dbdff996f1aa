#pragma once
// JSON text as every file of ours spells it, and the atomic JSON file writer.

#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

#include "app_constants/services_constants.h"

namespace pellisar {

// The value as JSON text: members in the value's order, nested levels indented by
// `indent` spaces, {} and [] for empty containers, ASCII only (other characters as
// lower-case \u escapes, surrogate pairs above U+FFFF), non-finite numbers as null so
// the text always reads back, no line end after the last bracket.
// Raises nlohmann::json::type_error when a text is not valid UTF-8. Cost: O(size).
std::string json_text(const nlohmann::ordered_json& value, int indent);

// Writes json_text(value, indent) to `path` through a temporary file of its own beside
// it (flushed, synced, renamed over the target; common/atomic_file.h). On any failure the temporary file is removed, the old
// target stays byte for byte, and the error is raised.
void atomic_json_dump(const std::filesystem::path& path, const nlohmann::ordered_json& value,
                      int indent = JSON_FILE_INDENT);

}  // namespace pellisar
