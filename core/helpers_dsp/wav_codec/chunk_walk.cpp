#include "helpers_dsp/wav_codec/chunk_walk.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "common/ascii_text.h"
#include "common/core_constants.h"
#include "helpers_dsp/wav_codec/byte_cursor.h"
#include "helpers_dsp/wav_codec/chunk_layout.h"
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

// The top-level chunks of the RIFF WAVE files writers make.
constexpr std::string_view RIFF_WAVE_CHUNK_IDS[] = {
    "fmt ", "data", "fact", "LIST", "smpl", "inst", "cue ", "plst", "bext", "iXML", "axml", "id3 ", "ID3 ",
    "JUNK", "junk", "PAD ", "FLLR", "acid", "cart", "umid", "DISP", "levl", "chna", "_PMX",
};
constexpr std::string_view ADTL_CHUNK_IDS[] = {"labl", "note", "ltxt", "file"};

bool is_upper_or_digit(char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

bool is_known_id(std::string_view id, ChunkIds ids) {
    const auto listed = [&](std::span<const std::string_view> known) {
        return std::find(known.begin(), known.end(), id) != known.end();
    };
    switch (ids) {
        case ChunkIds::riff_wave: return listed(RIFF_WAVE_CHUNK_IDS);
        case ChunkIds::info_list: return id[0] == 'I' && std::all_of(id.begin() + 1, id.end(), is_upper_or_digit);
        case ChunkIds::adtl_list: return listed(ADTL_CHUNK_IDS);
        case ChunkIds::other_list: return false;
    }
    return false;
}

// A header read at `at` of `from_pad`, with `room` bytes of the body after it.
struct HeaderReading {
    std::string_view id;
    uint32_t declared;
    int64_t room;
};

std::optional<HeaderReading> header_reading(std::span<const uint8_t> from_pad, size_t at, int64_t left) {
    if (from_pad.size() < at + HEADER_SIZE || left - static_cast<int64_t>(at) < HEADER_SIZE) return std::nullopt;
    const ByteCursor header(from_pad.subspan(at, CHUNK_HEADER_SIZE));
    return HeaderReading{header.chars(0, 4), header.u32(4), left - static_cast<int64_t>(at) - HEADER_SIZE};
}

bool fits_body(const HeaderReading& h) { return int64_t{h.declared} <= h.room; }

// A chunk of `ids` stands here: a known id with a size that fits, or a file's data
// chunk, whose audio the reader takes as far as it goes.
bool names_a_known_chunk(const HeaderReading& h, ChunkIds ids) {
    if (!is_known_id(h.id, ids)) return false;
    return fits_body(h) || (ids == ChunkIds::riff_wave && h.id == "data");
}

// No chunk a writer makes could stand here: the id is no known one, and a byte of it
// is not printable ASCII or its size runs past the body. Anything else may be one: a
// known chunk cut short by the end, an unknown chunk that fits.
bool can_be_no_chunk(const HeaderReading& h, ChunkIds ids) {
    if (is_known_id(h.id, ids)) return false;
    const bool printable =
        std::all_of(h.id.begin(), h.id.end(), [](char c) { return is_printable_ascii(static_cast<uint8_t>(c)); });
    return !printable || !fits_body(h);
}

// A pad byte of any value sits after an odd payload. Read one byte late, the header of
// a chunk whose pad its writer left out is nonsense (its id shifted, its size made of
// the id's last byte and three size bytes); read one byte early, the header after a pad
// that is there begins with the pad byte. So the pad is missing only when the early
// reading names a known chunk and the late one names none.
bool chunk_walk_pad_missing(const ByteSource& source, const RiffChunk& chunk) {
    if ((chunk.size & 1) == 0 || chunk.runs_to_end) return false;
    const int64_t pad = chunk.offset + chunk.size;
    const int64_t left = source.size() - pad;
    if (left < HEADER_SIZE) return false;
    uint8_t bytes[CHUNK_HEADER_SIZE + 1];
    const auto n = static_cast<size_t>(std::min<int64_t>(left, sizeof bytes));
    source.read_at(pad, bytes, n);
    return pad_byte_missing(std::span<const uint8_t>(bytes, n), left, ChunkIds::riff_wave);
}

}  // namespace

ChunkIds list_chunk_ids(std::string_view list_type) {
    if (list_type == "INFO") return ChunkIds::info_list;
    if (same_ascii_letters(list_type, "adtl")) return ChunkIds::adtl_list;
    return ChunkIds::other_list;
}

bool pad_byte_missing(std::span<const uint8_t> from_pad, int64_t left, ChunkIds ids) {
    const std::optional<HeaderReading> early = header_reading(from_pad, 0, left);
    if (!early || !names_a_known_chunk(*early, ids)) return false;
    const std::optional<HeaderReading> late = header_reading(from_pad, 1, left);
    return !late || can_be_no_chunk(*late, ids);
}

uint64_t next_list_sub_chunk(std::span<const uint8_t> payload, uint64_t header, uint32_t size, ChunkIds ids,
                             bool* pad_missing) {
    const uint64_t end = header + CHUNK_HEADER_SIZE + size;
    bool missing = false;
    if ((size & 1u) && end < payload.size()) {
        const std::span<const uint8_t> from_pad = payload.subspan(static_cast<size_t>(end));
        missing = pad_byte_missing(from_pad.first(std::min<size_t>(from_pad.size(), CHUNK_HEADER_SIZE + 1)),
                                   static_cast<int64_t>(from_pad.size()), ids);
    }
    if (pad_missing) *pad_missing = missing;
    return end + ((size & 1u) && !missing ? 1 : 0);
}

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
