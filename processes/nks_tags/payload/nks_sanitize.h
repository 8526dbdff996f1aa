#pragma once
// The characters a tag field or comment may hold when it is written.

#include <string>
#include <string_view>

namespace pellisar {

// Keeps ASCII letters, digits, space and _ - . & ( ) [ ] + ' ; then the first
// NKS_FIELD_MAX characters.
std::string sanitize_field(std::string_view text);

// The first NKS_COMMENT_LINES lines (split at line feeds, empty lines kept), each
// holding only ASCII letters, digits, space and _ . / - and cut to NKS_COMMENT_COLS
// characters, joined by line feeds.
std::string sanitize_comment(std::string_view text);

}  // namespace pellisar
