/*
 * Builds an ID3v2.4 tag in memory. The tags are encoded first, because both size fields depend on
 * the payload's length; then the tag header, the GEOB frame and the carried frames are appended in
 * that order. One helper turns each size into bytes and throws when it does not fit.
 */
#include "nks_tags/payload/id3_chunk.h"

#include <string>

#include "helpers_dsp/wav_codec/byte_writer.h"
#include "nks_tags/payload/nks_payload.h"

namespace pellisar {
namespace {

// Text encoding 0 (ISO-8859-1), an empty MIME type and an empty file name, each only
// its terminating NUL.
constexpr std::string_view GEOB_PREFIX{"\0\0\0", 3};

void append_synchsafe(std::vector<uint8_t>& out, uint64_t value) {
    const std::array<uint8_t, 4> bytes = synchsafe_bytes(value);
    append_bytes(out, bytes);
}

}  // namespace

std::array<uint8_t, 4> synchsafe_bytes(uint64_t value) {
    if (value >= ID3_SYNCHSAFE_LIMIT)
        throw NksError("The NKS tags are too large to write: an ID3 tag holds at most " +
                       std::to_string(ID3_SYNCHSAFE_LIMIT - 1) + " bytes, these need " + std::to_string(value) + ".");
    // Seven bits go into each byte, so 300 becomes 0, 0, 2, 44 (2 * 128 + 44).
    return {static_cast<uint8_t>(value >> 21 & 0x7F), static_cast<uint8_t>(value >> 14 & 0x7F),
            static_cast<uint8_t>(value >> 7 & 0x7F), static_cast<uint8_t>(value & 0x7F)};
}

std::vector<uint8_t> build_id3_chunk(const NksTags& tags, std::span<const uint8_t> carried_frames) {
    const std::string payload = encode_msgpack({nks_payload_map(tags)});
    const uint64_t frame_body = GEOB_PREFIX.size() + NKS_MARKER.size() + payload.size();
    // Neither size counts its own header: a frame body of 100 with nothing carried gives a tag
    // size of 110 and 120 bytes in all.
    const uint64_t tag_size = ID3_FRAME_HEADER_SIZE + frame_body + carried_frames.size();
    synchsafe_bytes(tag_size);  // the larger of the two sizes: refuse before building
    std::vector<uint8_t> out;
    out.reserve(static_cast<size_t>(ID3_TAG_HEADER_SIZE + tag_size));
    append_chars(out, "ID3");
    // The explicit length keeps the NULs, which would otherwise end the string.
    append_chars(out, std::string_view("\x04\x00\x00", 3));
    append_synchsafe(out, tag_size);
    append_chars(out, "GEOB");
    append_synchsafe(out, frame_body);
    append_chars(out, std::string_view("\0\0", 2));
    append_chars(out, GEOB_PREFIX);
    append_chars(out, NKS_MARKER);
    append_chars(out, payload);
    append_bytes(out, carried_frames);
    return out;
}

}  // namespace pellisar
