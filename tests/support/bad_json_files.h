#pragma once
// Outside JSON files that every reader of them (project, preset, settings, theme and
// version files) refuses at the parse, each with what the readers say of it after the
// file's name; and the parser's own words, which no line the user sees may hold.

#include <string>
#include <vector>

#include "app_constants/services_constants.h"
#include "json_nesting.h"

struct BadJsonFile {
    const char* name;     // the case, for failure messages
    std::string text;     // the whole file
    std::string problem;  // what the reader says after the file's name: "'x.json' <problem>"
    bool begins_as_json;  // false when the very first byte starts no JSON value
};

// A root object or list of a few lines, as a user's file would be, broken in one place.
inline std::vector<BadJsonFile> bad_json_files() {
    return {
        {"a number too large", "{\n    \"notes\": [1, 1e999]\n}", "holds a number too large", true},
        {"a NUL first byte", std::string("\0{\"notes\": 1}", 13), "is not valid JSON at line 1, column 1", false},
        {"truncated", "{\n    \"notes\": [1, 2", "ends too early", true},
        {"a syntax error", "{\n    \"notes\": 1,\n    \"more\" 2\n}", "is not valid JSON at line 3, column 12", true},
        {"nested too deep", "{\"notes\": " + nested_json_arrays(pellisar::JSON_MAX_DEPTH) + "}", too_deep_reason(),
         true},
        {"not UTF-8", "{\"notes\": \"caf\xe9\"}", "is not valid JSON at line 1, column 16", true},
        {"empty", "", "is empty", true},
    };
}

// The first of the parser's own words that `line` holds, or "" when it holds none.
inline std::string parser_words_in(const std::string& line) {
    for (const char* words : {"json.exception", "parse error", "parse_error", "syntax error", "out_of_range",
                              "number overflow", "last read", "unexpected", "expected '", "<U+", "while parsing"}) {
        if (line.find(words) != std::string::npos) return words;
    }
    return {};
}
