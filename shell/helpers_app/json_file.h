#pragma once
// JSON text as every file of ours spells it, the atomic JSON file writer, and the one
// reader of JSON that comes from outside (project, preset, settings, version and theme
// files).

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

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

// Why outside JSON text was refused, in plain words, never the parser's own: `not_json`
// when the text does not even begin as JSON (a WAV or any other file picked by mistake),
// `syntax` when it is empty, breaks off, or goes wrong further on, `limit` when it is
// JSON beyond what is taken in (nested deeper than JSON_MAX_DEPTH, a number beyond the
// range of a double). `problem` tells what is wrong of the text as a predicate: "is
// empty", "ends too early", "is not valid JSON at line L, column C", "holds a number too
// large", "holds a value nested deeper than 32 levels". The message is the subject, then
// the problem: "the text ends too early", or from read_json_file "'song.kzwave' ends too
// early".
class JsonReadError : public std::runtime_error {
public:
    enum class Kind { not_json, syntax, limit };
    JsonReadError(Kind kind, const std::string& problem, const std::string& subject = "the text")
        : std::runtime_error(subject + " " + problem), _kind(kind), _problem(problem) {}
    Kind kind() const { return _kind; }
    const std::string& problem() const { return _problem; }

private:
    Kind _kind;
    std::string _problem;
};

// Parses JSON text that comes from outside. At most `max_depth` arrays and objects
// may be open at once: a value nested exactly that deep parses, one level more is
// refused ("holds a value nested deeper than 32 levels") as soon as the parser reaches
// it, so no deeper tree is ever built and every later copy or dump of the result (which
// recurse once per level) stays shallow. Every failure of the parser raises
// JsonReadError, told of "the text". Cost: one pass over the text, iterative.
nlohmann::ordered_json parse_outside_json(std::string_view text, int max_depth = JSON_MAX_DEPTH);

// The JSON file at `path`: read_file_capped(path, max_bytes) (text_file.h) and then
// parse_outside_json. Raises what those raise: std::runtime_error when the file cannot
// be read or is larger than `max_bytes` (naming its path), JsonReadError when its text
// is refused, told of the file's name in quotes ("'song.kzwave' ends too early").
nlohmann::ordered_json read_json_file(const std::filesystem::path& path, std::int64_t max_bytes);

// A text read from a file (a stored path, a preset's "process") as a message quotes it:
// at most its first `max_bytes` bytes, never ending inside a UTF-8 sequence, followed by
// "..." when it was longer, with its control characters escaped as escaped_controls
// (common/printable_name.h) escapes a file's name, so no such text splits or steers the
// line that quotes it. Cost: O(max_bytes).
std::string shown_prefix(std::string_view text, std::size_t max_bytes = JSON_SHOWN_VALUE_MAX_CHARS);

// The value as a message quotes it: its compact JSON text (ASCII, bytes that are not
// UTF-8 replaced) as shown_prefix gives it. Cost: one dump of the value.
std::string shown_json(const nlohmann::ordered_json& value);

}  // namespace pellisar
