#include "common/printable_name.h"

#include <cstdint>
#include <cstdio>

namespace pellisar {
namespace {

void append_hex_escape(std::string& out, unsigned code_point) {
    char hex[5];
    std::snprintf(hex, sizeof hex, "\\x%02x", code_point);
    out += hex;
}

// The escape for a one-byte control character or the backslash, or null when `c` is
// neither. The backslash is escaped too, or a name holding a backslash and an "n" would
// print as a name holding a line break.
const char* named_escape(char c) {
    switch (c) {
        case '\\': return "\\\\";
        case '\t': return "\\t";
        case '\n': return "\\n";
        case '\r': return "\\r";
        default: return nullptr;
    }
}

}  // namespace

std::string escaped_controls(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<uint8_t>(text[i]);
        if (const char* named = named_escape(text[i])) {
            out += named;
        } else if (byte < 0x20 || byte == 0x7F) {
            append_hex_escape(out, byte);
        } else if (byte == 0xC2 && i + 1 < text.size() && static_cast<uint8_t>(text[i + 1]) >= 0x80 &&
                   static_cast<uint8_t>(text[i + 1]) <= 0x9F) {
            // U+0080..U+009F, the C1 controls, are 0xC2 followed by their low byte.
            append_hex_escape(out, static_cast<uint8_t>(text[++i]));
        } else {
            out += text[i];
        }
    }
    return out;
}

std::string printable_name(const std::filesystem::path& path) { return escaped_controls(path.filename().string()); }

std::string printable_path(const std::filesystem::path& path) { return escaped_controls(path.string()); }

}  // namespace pellisar
