#include "helpers_app/json_file.h"

#include "app_constants/services_constants.h"
#include "common/atomic_file.h"
#include "helpers_app/text_file.h"

namespace pellisar {
namespace {

using Json = nlohmann::ordered_json;

bool json_file_starts_container(Json::parse_event_t event) {
    return event == Json::parse_event_t::object_start || event == Json::parse_event_t::array_start;
}

}  // namespace

std::string json_text(const nlohmann::ordered_json& value, int indent) {
    return value.dump(indent, ' ', true, nlohmann::ordered_json::error_handler_t::strict);
}

void atomic_json_dump(const std::filesystem::path& path, const nlohmann::ordered_json& value,
                      int indent) {
    // Encode first: a value without a JSON form must not even create the temporary file.
    const std::string text = json_text(value, indent);
    write_file_atomically(path, text);
}

Json parse_outside_json(std::string_view text) {
    // The depth the parser reports at the start of a container counts the containers
    // already open around it, so this one would be one more.
    const Json::parser_callback_t bound_depth = [](int depth, Json::parse_event_t event, Json&) {
        if (json_file_starts_container(event) && depth >= JSON_MAX_DEPTH) {
            throw JsonReadError(JsonReadError::Kind::limit,
                                "values nested deeper than " + std::to_string(JSON_MAX_DEPTH) + " levels");
        }
        return true;
    };
    try {
        return Json::parse(text, bound_depth);
    } catch (const JsonReadError&) {
        throw;
    } catch (const Json::parse_error& exc) {
        // Its last token is quoted whole: an unclosed text would quote the rest of the file.
        throw JsonReadError(JsonReadError::Kind::syntax, shown_prefix(exc.what(), JSON_ERROR_MAX_CHARS));
    } catch (const Json::exception& exc) {
        throw JsonReadError(JsonReadError::Kind::limit, shown_prefix(exc.what(), JSON_ERROR_MAX_CHARS));
    }
}

Json read_json_file(const std::filesystem::path& path, std::int64_t max_bytes) {
    return parse_outside_json(read_file_capped(path, max_bytes));
}

std::string shown_prefix(std::string_view text, std::size_t max_bytes) {
    if (text.size() <= max_bytes) return std::string(text);
    std::size_t end = max_bytes;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    std::string shown(text.substr(0, end));
    shown += "...";
    return shown;
}

std::string shown_json(const Json& value) {
    return shown_prefix(value.dump(-1, ' ', true, Json::error_handler_t::replace));
}

}  // namespace pellisar
