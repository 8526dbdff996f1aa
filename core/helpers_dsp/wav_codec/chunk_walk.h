#pragma once
// The walk over the top-level chunks of a RIFF WAVE byte source. The reader scans
// with it; anything else that needs the file's chunk layout (an inspector, a tag
// rewrite) walks the same way, so every part of the program agrees on where each
// chunk starts and how long it is.
//
// Tolerant as the reader is: the RIFF size is ignored, a chunk's size is clamped
// to the bytes present, an odd payload skips its pad byte, and a trailing partial
// header ends the walk.
//
// Some writers leave out the pad byte after an odd payload, and others leave a pad byte
// of any value. The pad is taken as missing only where that is the one reading that
// makes sense (`pad_byte_missing`): the header read from the pad byte's place names a
// chunk a RIFF WAVE file holds, and the header read after the pad byte can be none.
// The chunk is then visited with `pad_missing` set and the next header is read right
// after its payload. Everywhere else the pad byte is skipped, whatever its value and
// whatever follows it: a chunk cut short by the end, an id that is not printable, a
// partial header at the end.
//
// A data chunk whose size was never written (0 or WAV_DATA_SIZE_UNKNOWN, left by a
// recorder that did not come back to patch its header) with bytes after its header
// holds the rest of the source: the visitor gets it with `runs_to_end` set and all
// the bytes left as its size, and the walk ends after it, so no audio is ever taken
// for chunk headers. A data chunk of size 0 at the very end stays an empty chunk.
// Only the header reads are made here; the visitor reads the payloads it wants.

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "helpers_dsp/wav_codec/byte_source.h"

namespace pellisar {

inline constexpr int64_t RIFF_HEADER_SIZE = 12;  // "RIFF", size, "WAVE"

// One chunk as the walk finds it.
struct RiffChunk {
    std::string id;              // the 4 raw identifier bytes
    int64_t offset = 0;          // file position of the payload (after the 8-byte header)
    uint32_t declared_size = 0;  // the size its header states
    int64_t size = 0;            // the declared size clamped to the bytes left in the source,
                                 // or all of them when the chunk runs to the end
    bool runs_to_end = false;    // a data chunk of unwritten size: the last chunk visited
    bool pad_missing = false;    // an odd payload whose pad byte its writer left out: the
                                 // next chunk's header follows the payload at once

    // Where the next chunk's header starts: after the payload and its pad byte, unless
    // the pad is missing (past the end of the source for an odd last chunk).
    int64_t next_header() const { return offset + size + ((size & 1) && !pad_missing ? 1 : 0); }
};

// What the visitor asks of the walk after a chunk.
enum class ChunkWalkStep { next, stop };

using ChunkVisitor = std::function<ChunkWalkStep(const RiffChunk&)>;

// Calls `visit` for each chunk of `source` in file order, up to and including a
// data chunk that runs to the end, and returns the size the RIFF header declares.
// Raises WavError "{name} is not a RIFF/WAVE file" and "{name} has more than N
// chunks" (WAV_MAX_CHUNKS; "{name} is larger than 4 GiB, ..." for a source past the
// 32-bit sizes); a read failure surfaces as the source raises it. `name` stands for
// the file in messages. Cost: one 8-byte read per chunk, and one more of 9 bytes
// after an odd payload.
uint32_t walk_riff_chunks(const ByteSource& source, const std::string& name, const ChunkVisitor& visit);

// The chunks a body of chunks holds, by which the pad rule knows a header: the top
// level of a RIFF WAVE file ("fmt ", "data", "LIST", "smpl", "cue ", "bext", "iXML",
// "id3 ", "JUNK" and the other chunks of such files), the fields of an INFO list ("I"
// and three upper-case letters or digits), the records of an adtl list ("labl", "note",
// "ltxt", "file"), or a list of another type, in which no header is known.
enum class ChunkIds { riff_wave, info_list, adtl_list, other_list };

// The ids of the sub-chunks of a LIST of type `list_type`.
ChunkIds list_chunk_ids(std::string_view list_type);

// The pad rule, for the chunks of a file and the sub-chunks of a LIST alike: whether
// the pad byte after an odd payload is missing. `from_pad` holds the bytes from the pad
// byte's place on, 9 of them or all there are when fewer; `left` counts the bytes from
// there to the end of the body (the file, or the LIST payload). Missing when the header
// at the pad byte's place names a chunk of `ids` whose size fits in the body (for a
// file's data chunk any size: the reader takes the audio as far as it goes), and the
// header after the pad byte can be none: fewer than 8 bytes are left, or it names no
// chunk of `ids` and its id holds a byte outside printable ASCII or its size runs past
// the body. A file or a list whose pad bytes are all present is thus read as if every
// pad were skipped, unless a pad byte and the three bytes after it spell a known id
// while the next chunk's own header reads as none, which no writer's chunks do.
bool pad_byte_missing(std::span<const uint8_t> from_pad, int64_t left, ChunkIds ids);

// Where the next sub-chunk header of a LIST payload stands, after the sub-chunk whose
// header is at `header` and whose size is `size`: after its body and pad byte, or right
// after its body when the pad rule takes the pad as missing (`*pad_missing` says which).
// May lie past the payload's end. Cost: no more than reading 9 bytes.
uint64_t next_list_sub_chunk(std::span<const uint8_t> payload, uint64_t header, uint32_t size, ChunkIds ids,
                             bool* pad_missing = nullptr);

}  // namespace pellisar
