#include "helpers_dsp/wav_codec/chunk_walk.h"

#include <algorithm>
#include <cstring>

#include "common/core_constants.h"
#include "helpers_dsp/wav_codec/byte_cursor.h"
#include "helpers_dsp/wav_codec/chunk_layout.h"
#include "helpers_dsp/wav_codec/wav_chunks.h"
#include "helpers_dsp/wav_codec/wav_format.h"

namespace pellisar {
namespace {

constexpr int64_t HEADER_SIZE = static_cast<int64_t>(CHUNK_HEADER_SIZE);
// "RIFF", its 32-bit size and the most bytes that size can count.
constexpr int64_t RIFF_MAX_FILE_BYTES = 8 + int64_t{0xFFFFFFFF};

// The RIFF header's declared size; raises when the form is not RIFF/WAVE.
uint32_t check_riff_header(const ByteSource& source, const std::string& name) {
    const WavError not_riff(name + " is not a RIFF/WAVE file");
    if (source.size() < RIFF_HEADER_SIZE) throw not_riff;
    uint8_t bytes[RIFF_HEADER_SIZE];
    source.read_at(0, bytes, sizeof bytes);
    const ByteCursor header(bytes);
    if (header.chars(0, 4) != "RIFF" || header.chars(8, 4) != "WAVE") throw not_riff;
    return header.u32(4);
}

// Past 4 GiB, behind a data chunk whose size was written, the walk reads the audio
// that size cannot count as chunk headers and runs into the cap: that file is named
// for its size.
[[noreturn]] void raise_too_many_chunks(const std::string& name, int64_t size) {
    if (size > RIFF_MAX_FILE_BYTES)
        throw WavError(name + " is larger than 4 GiB, more than a WAV file's 32-bit sizes can describe");
    throw WavError(name + " has more than " + std::to_string(WAV_MAX_CHUNKS) + " chunks");
}

// A data chunk whose size was never written, with bytes behind its header: the size
// cannot say where the audio ends, and the bytes behind it are the audio, not chunks.
bool chunk_walk_runs_to_end(const RiffChunk& chunk, int64_t bytes_left) {
    const bool unwritten = chunk.declared_size == 0 || chunk.declared_size == WAV_DATA_SIZE_UNKNOWN;
    return chunk.id == "data" && unwritten && bytes_left > 0;
}

bool is_printable_ascii(uint8_t byte) { return byte >= 0x20 && byte <= 0x7E; }

// Whether the eight bytes at `at` read as a chunk header: four printable ASCII bytes
// and a size that fits in the bytes after them, or the unknown size of a data chunk,
// which holds all of them.
bool plausible_chunk_header(const ByteSource& source, int64_t at) {
    if (source.size() - at < HEADER_SIZE) return false;
    uint8_t bytes[CHUNK_HEADER_SIZE];
    source.read_at(at, bytes, sizeof bytes);
    for (size_t i = 0; i < 4; ++i)
        if (!is_printable_ascii(bytes[i])) return false;
    const ByteCursor header(bytes);
    const uint32_t declared = header.u32(4);
    if (header.chars(0, 4) == "data" && declared == WAV_DATA_SIZE_UNKNOWN) return true;
    return int64_t{declared} <= source.size() - at - HEADER_SIZE;
}

// Some writers leave out the pad byte after an odd payload. Read one byte late, the
// next header is nonsense (its id shifted, its size made of the id's last byte and
// three size bytes); so when no header stands after the pad byte but one stands in
// its place, the pad is taken as missing.
bool chunk_walk_pad_missing(const ByteSource& source, const RiffChunk& chunk) {
    if ((chunk.size & 1) == 0 || chunk.runs_to_end) return false;
    const int64_t end = chunk.offset + chunk.size;
    return !plausible_chunk_header(source, end + 1) && plausible_chunk_header(source, end);
}

}  // namespace

uint32_t walk_riff_chunks(const ByteSource& source, const std::string& name, const ChunkVisitor& visit) {
    const uint32_t riff_size = check_riff_header(source, name);
    const int64_t size = source.size();
    int64_t pos = RIFF_HEADER_SIZE;
    int64_t chunks = 0;
    while (size - pos >= HEADER_SIZE) {
        if (++chunks > WAV_MAX_CHUNKS) raise_too_many_chunks(name, size);
        uint8_t bytes[CHUNK_HEADER_SIZE];
        source.read_at(pos, bytes, sizeof bytes);
        const ByteCursor header(bytes);
        pos += HEADER_SIZE;
        RiffChunk chunk;
        chunk.id = std::string(header.chars(0, 4));
        chunk.offset = pos;
        chunk.declared_size = header.u32(4);
        chunk.size = std::min<int64_t>(chunk.declared_size, size - pos);
        chunk.runs_to_end = chunk_walk_runs_to_end(chunk, size - pos);
        if (chunk.runs_to_end) chunk.size = size - pos;
        chunk.pad_missing = chunk_walk_pad_missing(source, chunk);
        if (visit(chunk) == ChunkWalkStep::stop) break;
        // At the end of the file an odd payload has no pad byte and the walk ends
        // anyway, as it does after a chunk that runs to the end.
        pos = chunk.next_header();
    }
    return riff_size;
}

}  // namespace pellisar
