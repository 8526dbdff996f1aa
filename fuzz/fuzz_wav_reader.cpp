// libFuzzer target for the WAV reader: the chunk walk, the chunk scan and the eager
// decoder run on the input as an in-memory file, the payload parsers on the input as a
// payload.
// Any input must give a result or a WavError; anything else escaping is a crash.
// Decoded 8/16/24-bit PCM must also encode back to exactly the bytes it came from
// (for samples in wider containers, to the sample bytes of each container).

#include <cstdint>
#include <cstring>
#include <memory>
#include <span>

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
    try {
        const WavData data = read_wav_source(source, "fuzz.wav");
        if (data.samples.channels() != scan.fmt.channels || data.samples.frames() != scan.frames) __builtin_trap();
        check_pcm_round_trip(input, scan, data);
    } catch (const WavError&) {
    }
}

// The walk's chunks lie within the input in file order, and a data chunk that runs to
// the end holds exactly the rest of it and is the last one visited.
void walk_chunks(std::span<const uint8_t> input) {
    const MemorySource source(input);
    const auto length = static_cast<int64_t>(input.size());
    int64_t end = RIFF_HEADER_SIZE;
    bool ended = false;
    try {
        walk_riff_chunks(source, "fuzz.wav", [&](const RiffChunk& chunk) {
            if (ended || chunk.offset < end + 8 || chunk.size < 0 || chunk.offset + chunk.size > length)
                __builtin_trap();
            if (chunk.runs_to_end && (chunk.id != "data" || chunk.offset + chunk.size != length)) __builtin_trap();
            ended = chunk.runs_to_end;
            end = chunk.offset + chunk.size;
            return ChunkWalkStep::next;
        });
    } catch (const WavError&) {
    }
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
