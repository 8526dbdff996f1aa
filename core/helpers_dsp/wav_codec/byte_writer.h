#pragma once
// Appending little-endian fields to a byte buffer, the builders' counterpart of
// ByteCursor. Callers check that a value fits its field before appending it.

#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>
#include <vector>

namespace pellisar {

inline void append_u16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

inline void append_u32(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
    out.push_back(static_cast<uint8_t>(v >> 16));
    out.push_back(static_cast<uint8_t>(v >> 24));
}

// resize + memcpy rather than insert: GCC 12 at -O3 misreads inserts into an
// empty vector as overflows (-Wstringop-overflow).
inline void append_chars(std::vector<uint8_t>& out, std::string_view text) {
    if (text.empty()) return;
    const size_t at = out.size();
    out.resize(at + text.size());
    std::memcpy(out.data() + at, text.data(), text.size());
}

inline void append_bytes(std::vector<uint8_t>& out, std::span<const uint8_t> bytes) {
    append_chars(out, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

}  // namespace pellisar
