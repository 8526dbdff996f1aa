#include "helpers_app/json_file.h"

#include "app_constants/services_constants.h"
#include "common/atomic_file.h"

namespace pellisar {

std::string json_text(const nlohmann::ordered_json& value, int indent) {
    return value.dump(indent, ' ', true, nlohmann::ordered_json::error_handler_t::strict);
}

void atomic_json_dump(const std::filesystem::path& path, const nlohmann::ordered_json& value,
                      int indent) {
    // Encode first: a value without a JSON form must not even create the temporary file.
    const std::string text = json_text(value, indent);
    write_file_atomically(path, text);
}

}  // namespace pellisar
