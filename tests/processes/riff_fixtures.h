#pragma once
// Small RIFF/WAVE files made byte by byte, for the chunk report and the tag rewrite.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace riff_fixtures {

inline std::string u32le(uint32_t v) {
    std::string s(4, '\0');
    for (int i = 0; i < 4; ++i) s[static_cast<size_t>(i)] = static_cast<char>(v >> (8 * i));
    return s;
}

inline std::string u16le(uint16_t v) { return u32le(v).substr(0, 2); }

struct Chunk {
    Chunk(std::string chunk_id, std::string chunk_body, std::optional<uint32_t> declared_size = {},
          bool padded = true)
        : id(std::move(chunk_id)), body(std::move(chunk_body)), declared(declared_size), pad(padded) {}
    std::string id;
    std::string body;
    std::optional<uint32_t> declared;  // the size field, when it should lie
    bool pad = true;                   // whether an odd body gets its pad byte
};

// "RIFF", the size (the true one unless given), "WAVE", the chunks, then `tail`.
inline std::string riff_bytes(const std::vector<Chunk>& chunks, std::optional<uint32_t> riff_size = {},
                              const std::string& tail = "") {
    std::string body = "WAVE";
    for (const Chunk& c : chunks) {
        body += c.id + u32le(c.declared.value_or(static_cast<uint32_t>(c.body.size()))) + c.body;
        if (c.pad && c.body.size() % 2) body += '\0';
    }
    body += tail;
    return "RIFF" + u32le(riff_size.value_or(static_cast<uint32_t>(body.size()))) + body;
}

inline std::string fmt_body(uint16_t tag = 1, uint16_t channels = 2, uint32_t rate = 44100, uint16_t bits = 16) {
    const uint16_t align = static_cast<uint16_t>(channels * bits / 8);
    return u16le(tag) + u16le(channels) + u32le(rate) + u32le(rate * align) + u16le(align) + u16le(bits);
}

inline void write_bytes(const std::filesystem::path& p, const std::string& bytes) {
    std::ofstream(p, std::ios::binary) << bytes;
}

inline std::string slurp(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace riff_fixtures
