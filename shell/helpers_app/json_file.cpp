#include "helpers_app/json_file.h"

#include <algorithm>

#include "app_constants/services_constants.h"
#include "common/atomic_file.h"
#include "common/printable_name.h"
#include "helpers_app/text_file.h"

namespace pellisar {
namespace {

using Json = nlohmann::ordered_json;

bool json_file_starts_container(Json::parse_event_t event) {
    return event == Json::parse_event_t::object_start || event == Json::parse_event_t::array_start;
}

// The parser gives where it stopped as the count of bytes it had read, the offending one
// included, and one past the end when the text ran out (a NUL also ends its input, so a
// NUL is refused where it stands).
JsonReadError json_file_syntax_refusal(std::string_view text, std::size_t bytes_read) {
    using Kind = JsonReadError::Kind;
    const std::size_t first = text.find_first_not_of(" \t\n\r");
    if (first == std::string_view::npos) return {Kind::syntax, "is empty"};
    if (bytes_read == 0) return {Kind::syntax, "is not valid JSON"};
    if (bytes_read > text.size()) return {Kind::syntax, "ends too early"};
    const std::size_t at = bytes_read - 1;
    const std::string_view before = text.substr(0, at);
    const std::size_t line_end = before.rfind('\n');
    const std::size_t line = 1 + static_cast<std::size_t>(std::count(before.begin(), before.end(), '\n'));
    const std::size_t column = line_end == std::string_view::npos ? at + 1 : at - line_end;
    return {at == first ? Kind::not_json : Kind::syntax,
            "is not valid JSON at line " + std::to_string(line) + ", column " + std::to_string(column)};
}

// At most `max_bytes` of `text`: when longer, its first bytes, never ending inside a
// UTF-8 sequence, followed by "...".
std::string json_shown_start(std::string_view text, std::size_t max_bytes) {
    if (text.size() <= max_bytes) return std::string(text);
    std::size_t end = max_bytes;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    std::string shown(text.substr(0, end));
    shown += "...";
    return shown;
}

// nlohmann's id of a number that overflows a double while parsing.
constexpr int JSON_NUMBER_OVERFLOW_ID = 406;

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

Json parse_outside_json(std::string_view text, int max_depth) {
    using Kind = JsonReadError::Kind;
    // The depth the parser reports at the start of a container counts the containers
    // already open around it, so this one would be one more.
    const Json::parser_callback_t bound_depth = [max_depth](int depth, Json::parse_event_t event, Json&) {
        if (json_file_starts_container(event) && depth >= max_depth) {
            throw JsonReadError(Kind::limit,
                                "holds a value nested deeper than " + std::to_string(max_depth) + " levels");
        }
        return true;
    };
    // The parser's own words name its exception ids and quote its last token (an
    // unclosed text would quote the rest of the file): they never reach a message.
    try {
        return Json::parse(text, bound_depth);
    } catch (const JsonReadError&) {
        throw;
    } catch (const Json::parse_error& exc) {
        throw json_file_syntax_refusal(text, exc.byte);
    } catch (const Json::exception& exc) {
        if (exc.id == JSON_NUMBER_OVERFLOW_ID) throw JsonReadError(Kind::limit, "holds a number too large");
        throw JsonReadError(Kind::syntax, "is not valid JSON");
    }
}

Json read_json_file(const std::filesystem::path& path, std::int64_t max_bytes) {
    const std::string text = read_file_capped(path, max_bytes);
    try {
        return parse_outside_json(text);
    } catch (const JsonReadError& exc) {
        throw JsonReadError(exc.kind(), exc.problem(), "'" + printable_name(path) + "'");
    }
}

std::string shown_prefix(std::string_view text, std::size_t max_bytes) {
    return escaped_controls(json_shown_start(text, max_bytes));
}

// Its dump is ASCII with every control character already escaped as JSON escapes them.
std::string shown_json(const Json& value) {
    return json_shown_start(value.dump(-1, ' ', true, Json::error_handler_t::replace), JSON_SHOWN_VALUE_MAX_CHARS);
}

}  // namespace pellisar
