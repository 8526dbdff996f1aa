/*
 * Tests the JSON kinds in turn and answers from the first match, so a text "false" or "0" reads as
 * true and 0.0 as false.
 */
#include "settings/setting_truth.h"

#include <string>

namespace pellisar {

bool setting_truth(const nlohmann::ordered_json& value) {
    if (value.is_boolean()) return value.get<bool>();
    if (value.is_number_integer()) return value.get<long long>() != 0;
    if (value.is_number()) return value.get<double>() != 0.0;
    if (value.is_string()) return !value.get_ref<const std::string&>().empty();
    if (value.is_array() || value.is_object()) return !value.empty();
    return false;
}

}  // namespace pellisar
