#pragma once
// The body of the "id3 " chunk that carries NKS tags: an ID3v2.4 tag holding one
// GEOB frame whose content description is NKS_MARKER and whose object is the
// MessagePack payload.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "nks_tags/payload/nks_tags.h"

namespace pellisar {

// Sizes an ID3 synchsafe integer can hold: 28 bits.
inline constexpr uint64_t ID3_SYNCHSAFE_LIMIT = uint64_t{1} << 28;
// An ID3v2 tag's header ("ID3", version, flags, size) and a frame's (id, size, flags).
inline constexpr size_t ID3_TAG_HEADER_SIZE = 10;
inline constexpr size_t ID3_FRAME_HEADER_SIZE = 10;

// `value` as an ID3 synchsafe integer: four bytes of seven bits, most significant
// first. Raises NksError when the value needs more than 28 bits, so no tag is ever
// written with a size that lost its top bits.
std::array<uint8_t, 4> synchsafe_bytes(uint64_t value);

// The ID3 tag of `tags` (the chunk body, without the RIFF chunk header): "ID3", 4, 0,
// flags 0, the synchsafe tag size, then the GEOB frame, and after it the file's own
// ID3v2.4 frames given (id3_frames.h), nothing when none is. Raises NksError when it
// is too large for an ID3 tag.
std::vector<uint8_t> build_id3_chunk(const NksTags& tags, std::span<const uint8_t> carried_frames = {});

}  // namespace pellisar
