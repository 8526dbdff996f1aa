/*
 * Builds WAVE files in memory so that a test controls every byte of them. The little-endian
 * writers append to a byte vector, the payload functions use them to return chunk bodies without a
 * header, and RiffImage puts an id and a size in front of each body. A finished image is either
 * passed on as bytes or saved to disk. Nothing is validated, so sizes and counts may contradict
 * the content on purpose.
 */
#pragma once
// Hand-made RIFF WAVE images for the codec tests: chunks are appended byte by
// byte, so a test can build exactly the malformed or unusual file it needs.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "helpers_dsp/wav_codec/byte_cursor.h"

namespace wav_fixture {

using Bytes = std::vector<uint8_t>;

// Keeps only the low 16 bits, low byte first, so a negative sample cast to unsigned comes out as
// its two's complement code.
inline void u16(Bytes& b, uint32_t v) {
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}
inline void u32(Bytes& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
inline void text(Bytes& b, std::string_view s) { b.insert(b.end(), s.begin(), s.end()); }
inline uint32_t read_u32(const Bytes& b, size_t off) { return pellisar::ByteCursor(b).u32(off); }
inline uint16_t read_u16(const Bytes& b, size_t off) { return pellisar::ByteCursor(b).u16(off); }

// A 16-byte fmt payload (block align and byte rate consistent unless given).
inline Bytes fmt_payload(uint32_t tag, uint32_t channels, uint32_t rate, uint32_t bits, int block_align = -1) {
    Bytes b;
    // Only a negative argument asks for the computed value, so a block align of 0 can be written.
    // The division truncates: two 20-bit channels give 5, and a test wanting 3-byte containers has
    // to pass 6.
    const uint32_t align = block_align >= 0 ? static_cast<uint32_t>(block_align) : channels * bits / 8;
    u16(b, tag);
    u16(b, channels);
    u32(b, rate);
    u32(b, rate * align);
    u16(b, align);
    u16(b, bits);
    return b;
}

// A 40-byte extensible fmt payload with the given sub-format tag.
inline Bytes extensible_payload(uint32_t sub_tag, uint32_t channels, uint32_t rate, uint32_t bits, uint32_t mask) {
    Bytes b = fmt_payload(0xFFFE, channels, rate, bits);
    // Counts the bytes after this field: 2 for the valid bits, 4 for the mask and 16 for the
    // sub-format, which is the tag and the 14 bytes below.
    u16(b, 22);
    u16(b, bits);
    u32(b, mask);
    u16(b, sub_tag);
    const uint8_t tail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
    b.insert(b.end(), tail, tail + 14);
    return b;
}

// Writes a 36-byte head and then 24 bytes for each (start, end) loop, numbered from 0. A
// `declared` of 0 or more replaces the loop count without changing the loops written.
inline Bytes smpl_payload(uint32_t note, const std::vector<std::pair<uint32_t, uint32_t>>& loops, int declared = -1) {
    Bytes b;
    for (uint32_t v : {0u, 0u, 22676u, note, 0u, 0u, 0u}) u32(b, v);
    u32(b, declared >= 0 ? static_cast<uint32_t>(declared) : static_cast<uint32_t>(loops.size()));
    u32(b, 0);
    uint32_t id = 0;
    for (auto [s, e] : loops)
        for (uint32_t v : {id++, 0u, s, e, 0u, 0u}) u32(b, v);
    return b;
}

inline Bytes cue_payload(const std::vector<std::pair<uint32_t, uint32_t>>& points) {
    Bytes b;
    u32(b, static_cast<uint32_t>(points.size()));
    for (auto [id, frame] : points) {
        u32(b, id);
        u32(b, frame);
        text(b, "data");
        u32(b, 0);
        u32(b, 0);
        u32(b, frame);
    }
    return b;
}

// A LIST payload of `type` with (id, body) sub-chunks, padded to even sizes.
inline Bytes list_payload(std::string_view type, const std::vector<std::pair<std::string, Bytes>>& subs) {
    Bytes b;
    text(b, type);
    for (const auto& [id, body] : subs) {
        text(b, id);
        u32(b, static_cast<uint32_t>(body.size()));
        b.insert(b.end(), body.begin(), body.end());
        // The pad byte is left out of the sub-chunk's size but counts towards the size of the
        // whole list.
        if (body.size() & 1) b.push_back(0);
    }
    return b;
}

// `cue_id` must match the id of a point in cue_payload for the label to reach it. The closing zero
// counts as body: "Chorus" gives 4 + 6 + 1 = 11 bytes, which list_payload then pads.
inline Bytes labl_body(uint32_t cue_id, std::string_view label) {
    Bytes b;
    u32(b, cue_id);
    text(b, label);
    b.push_back(0);
    return b;
}

inline Bytes text_body(std::string_view s) {
    Bytes b(s.begin(), s.end());
    b.push_back(0);
    return b;
}

class RiffImage {
public:
    explicit RiffImage(std::string_view form = "WAVE") {
        text(_bytes, "RIFF");
        u32(_bytes, 0);  // the size field is never read
        text(_bytes, form);
    }
    // Appends a chunk; `declared` overrides the size field, `pad` adds the pad byte.
    RiffImage& chunk(std::string_view id, const Bytes& payload, int64_t declared = -1, bool pad = true) {
        text(_bytes, id);
        // `declared` is 64 bits wide so that 0xFFFFFFFF can be told from the default of -1. It
        // changes the size field only; the payload and its padding follow the real length.
        u32(_bytes, declared >= 0 ? static_cast<uint32_t>(declared) : static_cast<uint32_t>(payload.size()));
        _bytes.insert(_bytes.end(), payload.begin(), payload.end());
        if (pad && (payload.size() & 1)) _bytes.push_back(0);
        return *this;
    }
    RiffImage& raw(const Bytes& b) {
        _bytes.insert(_bytes.end(), b.begin(), b.end());
        return *this;
    }
    const Bytes& bytes() const { return _bytes; }
    std::filesystem::path save(const std::filesystem::path& path) const {
        // The temporary stream is closed at the end of this statement, so the file is complete
        // before the path is returned and can be scanned in the same expression.
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(_bytes.data()),
                                                    static_cast<std::streamsize>(_bytes.size()));
        return path;
    }

private:
    Bytes _bytes;
};

inline Bytes read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace wav_fixture
