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
// Some writers leave out the pad byte after an odd payload. When the eight bytes
// after the pad byte do not read as a chunk header (four printable ASCII bytes and a
// size that fits the source, or a data chunk's unknown size) but the eight bytes from
// the pad byte's place do, the pad is missing: the chunk is visited with
// `pad_missing` set and the next header is read right after its payload. A file
// whose pad bytes are there never meets this rule: its next header reads as one.
//
// A data chunk whose size was never written (0 or WAV_DATA_SIZE_UNKNOWN, left by a
// recorder that did not come back to patch its header) with bytes after its header
// holds the rest of the source: the visitor gets it with `runs_to_end` set and all
// the bytes left as its size, and the walk ends after it, so no audio is ever taken
// for chunk headers. A data chunk of size 0 at the very end stays an empty chunk.
// Only the header reads are made here; the visitor reads the payloads it wants.

#include <cstdint>
#include <functional>
#include <string>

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
// the file in messages. Cost: one 8-byte read per chunk, and up to two more after an
// odd payload.
uint32_t walk_riff_chunks(const ByteSource& source, const std::string& name, const ChunkVisitor& visit);

}  // namespace pellisar
