#pragma once
// Small RIFF/WAVE files made byte by byte, for the chunk report and the tag rewrite,
// and the strict reading of the files a rewrite or a save leaves.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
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

// An ID3 synchsafe size: four bytes of seven bits, most significant first.
inline std::string synchsafe(uint32_t v) {
    return {static_cast<char>(v >> 21 & 0x7F), static_cast<char>(v >> 14 & 0x7F), static_cast<char>(v >> 7 & 0x7F),
            static_cast<char>(v & 0x7F)};
}

inline std::string u32be(uint32_t v) {
    return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
}

// An ID3v2.4 frame: its id, the synchsafe size of its body, two flag bytes, the body.
inline std::string id3_frame(const std::string& id, const std::string& body, const std::string& flags = {0, 0}) {
    return id + synchsafe(static_cast<uint32_t>(body.size())) + flags + body;
}

// An ID3v2.3 frame: its size a plain big-endian number.
inline std::string id3v23_frame(const std::string& id, const std::string& body, const std::string& flags = {0, 0}) {
    return id + u32be(static_cast<uint32_t>(body.size())) + flags + body;
}

// An ID3v2 tag of version 2.{major}.0 holding `frames`.
inline std::string id3_tag(const std::string& frames, char major = 4, char flags = 0) {
    return std::string("ID3") + major + '\0' + flags + synchsafe(static_cast<uint32_t>(frames.size())) + frames;
}

struct ListedChunk {
    std::string id;
    std::string body;
};

// The chunks of a well-formed file, checking every size field against the bytes
// present, every odd chunk's pad byte and the RIFF size against the length.
inline std::vector<ListedChunk> strict_chunks(const std::string& file) {
    std::vector<ListedChunk> chunks;
    EXPECT_EQ(file.substr(0, 4), "RIFF");
    EXPECT_EQ(file.substr(8, 4), "WAVE");
    uint32_t riff_size = 0;
    std::memcpy(&riff_size, file.data() + 4, 4);
    EXPECT_EQ(riff_size, file.size() - 8);
    size_t pos = 12;
    while (pos < file.size()) {
        EXPECT_LE(pos + 8, file.size());
        if (pos + 8 > file.size()) break;
        uint32_t size = 0;
        std::memcpy(&size, file.data() + pos + 4, 4);
        EXPECT_LE(pos + 8 + size + (size & 1), file.size());
        chunks.push_back({file.substr(pos, 4), file.substr(pos + 8, size)});
        if (size & 1) {
            EXPECT_EQ(file.at(pos + 8 + size), '\0');
        }
        pos += 8 + size + (size & 1);
    }
    return chunks;
}

inline std::vector<std::string> ids_of(const std::vector<ListedChunk>& chunks) {
    std::vector<std::string> ids;
    for (const auto& c : chunks) ids.push_back(c.id);
    return ids;
}

}  // namespace riff_fixtures
