// libFuzzer target for the WAV reader: the chunk walk, the chunk scan and the eager
// decoder run on the input as an in-memory file, the payload parsers on the input as a
// payload. The walk's layout is checked against the input byte by byte, and a scan's
// carried chunks against the walk.
// Any input must give a result or a WavError; anything else escaping is a crash.
// Decoded 8/16/24-bit PCM must also encode back to exactly the bytes it came from
// (for samples in wider containers, to the sample bytes of each container).

#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <vector>

#include "helpers_dsp/wav_codec/chunk_walk.h"
#include "helpers_dsp/wav_codec/pcm_encode.h"
#include "helpers_dsp/wav_codec/wav_chunks.h"
#include "helpers_dsp/wav_codec/wav_reader.h"

using namespace pellisar;

namespace {

void check_pcm_round_trip(std::span<const uint8_t> input, const WavScan& scan, const WavData& data) {
    const int bits = data.fmt.bit_depth;
    if (data.fmt.is_float || bits > 24 || data.samples.frames() == 0) return;
    const std::vector<uint8_t> encoded = encode_pcm(data.samples, bits, false);
    const auto offset = static_cast<size_t>(scan.data_offset);
    const size_t sample_bytes = static_cast<size_t>(bits / 8);
    const size_t container = scan.container_bytes > 0 ? static_cast<size_t>(scan.container_bytes) : sample_bytes;
    const size_t samples = encoded.size() / sample_bytes;
    if (samples * container > input.size() - offset) __builtin_trap();
    for (size_t i = 0; i < samples; ++i) {
        const uint8_t* in_file = input.data() + offset + i * container + (container - sample_bytes);
        if (std::memcmp(encoded.data() + i * sample_bytes, in_file, sample_bytes) != 0) __builtin_trap();
    }
}

// What a save carries of the scanned file is what the walk finds: every chunk but fmt
// and data that lies whole in the input, and one cut short by the end of the input under
// a plain id with the bytes present, in file order, with its own bytes; a chunk carried
// by reference points at exactly those bytes. A chunk cut short under another id is
// counted as bytes left out, from its header to the end. The data chunk is the walk's last.
void check_carried_chunks(std::span<const uint8_t> input, const WavScan& scan) {
    std::vector<RiffChunk> kept;
    int64_t data_offset = -1;
    int64_t left_out = 0;
    walk_riff_chunks(MemorySource(input), "fuzz.wav", [&](const RiffChunk& chunk) {
        if (chunk.id == "data") data_offset = chunk.offset;
        else if (chunk.id == "fmt ") return ChunkWalkStep::next;
        else if (chunk.size == int64_t{chunk.declared_size} || plain_chunk_id(chunk.id)) kept.push_back(chunk);
        else left_out = 8 + chunk.size;
        return ChunkWalkStep::next;
    });
    if (data_offset != scan.data_offset || kept.size() != scan.extra_chunks.size()) __builtin_trap();
    if (left_out != scan.uncarried_tail_bytes) __builtin_trap();
    for (size_t i = 0; i < kept.size(); ++i) {
        const WavChunk& carried = scan.extra_chunks[i];
        if (carried.id != kept[i].id || carried.size() != kept[i].size) __builtin_trap();
        if (carried.ref && (carried.ref->offset != kept[i].offset || carried.ref->size != kept[i].size))
            __builtin_trap();
        const std::vector<uint8_t> bytes = carried.load();
        if (!bytes.empty() && std::memcmp(bytes.data(), input.data() + kept[i].offset, bytes.size()) != 0)
            __builtin_trap();
    }
}

void scan_and_decode(std::span<const uint8_t> input) {
    const auto source = std::make_shared<MemorySource>(input);
    WavScan scan;
    try {
        scan = scan_wav_source(source, "fuzz.wav");
    } catch (const WavError&) {
        return;
    }
    if (scan.data_offset < 0 || scan.data_offset + scan.data_size > static_cast<int64_t>(input.size()) ||
        scan.frames * bytes_per_frame(scan.fmt, scan.container_bytes) > scan.data_size)
        __builtin_trap();
    (void)loops_to_half_open(scan.loops, scan.frames);
    check_carried_chunks(input, scan);
    try {
        const WavData data = read_wav_source(source, "fuzz.wav");
        if (data.samples.channels() != scan.fmt.channels || data.samples.frames() != scan.frames) __builtin_trap();
        check_pcm_round_trip(input, scan, data);
    } catch (const WavError&) {
    }
}

// A whole header whose id is four printable ASCII bytes stands at `at`.
bool fuzz_printable_id_at(std::span<const uint8_t> input, int64_t at) {
    const auto length = static_cast<int64_t>(input.size());
    if (at < 0 || length - at < 8) return false;
    for (int64_t i = 0; i < 4; ++i)
        if (input[static_cast<size_t>(at + i)] < 0x20 || input[static_cast<size_t>(at + i)] > 0x7E) return false;
    return true;
}

// ... and its size fits in the input, or it is a data chunk of unknown size.
bool fuzz_printable_header_at(std::span<const uint8_t> input, int64_t at) {
    const auto length = static_cast<int64_t>(input.size());
    if (!fuzz_printable_id_at(input, at)) return false;
    uint32_t size = 0;
    std::memcpy(&size, input.data() + at + 4, 4);
    const bool unknown_data = std::memcmp(input.data() + at, "data", 4) == 0 && size == WAV_DATA_SIZE_UNKNOWN;
    return unknown_data || int64_t{size} <= length - at - 8;
}

// The walk's chunks lie within the input, back to back in file order: each header
// right after the last payload and its pad byte, or right after the payload when the
// pad was missing, which only a header that stands in the pad byte's place, and none
// that reads as a chunk after it, can tell. A chunk whose pad was missing is never the
// last one visited, and a data chunk that runs to the end holds exactly the rest of the
// input and is.
void walk_chunks(std::span<const uint8_t> input) {
    const MemorySource source(input);
    const auto length = static_cast<int64_t>(input.size());
    int64_t next_header = RIFF_HEADER_SIZE;
    bool ended = false;
    bool pad_missing = false;
    try {
        walk_riff_chunks(source, "fuzz.wav", [&](const RiffChunk& chunk) {
            if (ended || chunk.offset != next_header + 8 || chunk.size < 0 || chunk.offset + chunk.size > length ||
                chunk.size > int64_t{chunk.declared_size} + (chunk.runs_to_end ? length : 0))
                __builtin_trap();
            if (chunk.runs_to_end && (chunk.id != "data" || chunk.offset + chunk.size != length)) __builtin_trap();
            const int64_t end = chunk.offset + chunk.size;
            if (chunk.pad_missing && ((chunk.size & 1) == 0 || chunk.runs_to_end || !fuzz_printable_id_at(input, end) ||
                                      fuzz_printable_header_at(input, end + 1)))
                __builtin_trap();
            if (chunk.next_header() != end + ((chunk.size & 1) && !chunk.pad_missing ? 1 : 0)) __builtin_trap();
            ended = chunk.runs_to_end;
            pad_missing = chunk.pad_missing;
            next_header = chunk.next_header();
            return ChunkWalkStep::next;
        });
    } catch (const WavError&) {
        return;
    }
    if (pad_missing) __builtin_trap();
}

void parse_as_payload(std::span<const uint8_t> input) {
    try {
        (void)_parse_fmt(input);
    } catch (const WavError&) {
    }
    (void)_parse_smpl(input);
    (void)_parse_cue(input);
    (void)_parse_adtl_labels(input);
    (void)_parse_adtl_records(input);
    (void)_parse_list_info(input);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::span<const uint8_t> input(data, size);
    scan_and_decode(input);
    walk_chunks(input);
    parse_as_payload(input);
    return 0;
}
