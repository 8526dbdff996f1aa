/*
 * Cuts text down to a small set of ASCII characters and a length limit, line by line for comments.
 * A byte outside the set is dropped, not replaced, so "Café" becomes "Caf".
 */
#include "nks_tags/payload/nks_sanitize.h"

#include "nks_tags/payload/nks_tags.h"

namespace pellisar {
namespace {

bool letter_or_digit(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

std::string keep_only(std::string_view text, std::string_view punctuation, size_t max_chars) {
    std::string out;
    for (char c : text) {
        // The limit counts kept characters, so dropped ones use up no room.
        if (out.size() == max_chars) break;
        if (letter_or_digit(c) || punctuation.find(c) != std::string_view::npos) out += c;
    }
    return out;
}

}  // namespace

std::string sanitize_field(std::string_view text) { return keep_only(text, " _-.&()[]+'", NKS_FIELD_MAX); }

std::string sanitize_comment(std::string_view text) {
    std::string out;
    size_t start = 0;
    for (size_t line = 0; line < NKS_COMMENT_LINES; ++line) {
        const size_t end = text.find('\n', start);
        if (line > 0) out += '\n';
        out += keep_only(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start),
                         " _./-", NKS_COMMENT_COLS);
        if (end == std::string_view::npos) break;
        // After a final line feed this equals the text's size, where substr still gives an empty
        // line.
        start = end + 1;
    }
    return out;
}

}  // namespace pellisar
