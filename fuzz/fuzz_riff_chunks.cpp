// libFuzzer target for the readers of the chunk walk above the codec: the RIFF Reader's
// report in each of its modes and the NKS tag reader, on the input as an in-memory file,
// and the reading of a file's own ID3 frames that a tag write carries, on the input as a
// tag chunk's body. Any input gives a report, a tag record, and carried frames or an
// NksError; anything else escaping is a crash. The report keeps its row bound and flags
// exactly the pad bytes the walk found missing; carried frames are whole ID3v2.4 frames
// that carry again, out of the tag they go into, byte for byte.

#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>

#include "helpers_dsp/wav_codec/chunk_walk.h"
#include "helpers_dsp/wav_codec/wav_format.h"
#include "nks_tags/payload/id3_chunk.h"
#include "nks_tags/payload/id3_frames.h"
#include "nks_tags/payload/nks_file.h"
#include "riff_reader/report/parse_riff.h"

using namespace pellisar;

namespace {

constexpr std::string_view FUZZ_PAD_ROW = "⚠ Pad byte missing";

// Every row below `node`, and the pad rows among them right below a chunk row of the
// root (the rows of the walk's chunks; a LIST's sub-chunks have pad rows of their own).
void fuzz_count_rows(const riff::Node& node, int64_t& rows, int64_t& pad_rows, int depth = 0) {
    for (const riff::Node& child : node.children) {
        ++rows;
        if (child.label == FUZZ_PAD_ROW) {
            if (depth == 1) ++pad_rows;
            if (child.kind != riff::NodeKind::warn) __builtin_trap();
        }
        fuzz_count_rows(child, rows, pad_rows, depth + 1);
    }
}

// The chunks the walk flags as missing their pad byte, or -1 when the walk refuses the
// input (the report then ends in an error row).
int64_t fuzz_missing_pads(const ByteSource& source) {
    int64_t missing = 0;
    try {
        walk_riff_chunks(source, "fuzz.wav", [&](const RiffChunk& chunk) {
            missing += chunk.pad_missing;
            return chunk.runs_to_end ? ChunkWalkStep::stop : ChunkWalkStep::next;
        });
    } catch (const WavError&) {
        return -1;
    }
    return missing;
}

void fuzz_report(const MemorySource& source) {
    const int64_t missing = fuzz_missing_pads(source);
    for (std::string_view mode : riff::MODES) {
        const riff::Node root = riff::parse_riff_source(source, "fuzz.wav", mode);
        int64_t rows = 0, pad_rows = 0;
        fuzz_count_rows(root, rows, pad_rows);
        // The bound's own closing row comes on top of the rows it counts.
        if (rows > riff::RIFF_MAX_ROWS + 1) __builtin_trap();
        if (rows < riff::RIFF_MAX_ROWS && missing >= 0 && pad_rows != missing) __builtin_trap();
    }
}

void fuzz_tags(const MemorySource& source) {
    const NksTags tags = read_nks_source(source, "fuzz.wav", "fuzz");
    if (tags.present && tags.too_large) __builtin_trap();
    if (!tags.present && tags.name != "fuzz") __builtin_trap();
}

uint32_t fuzz_synchsafe_at(std::span<const uint8_t> b, size_t at) {
    for (size_t i = 0; i < 4; ++i)
        if (b[at + i] & 0x80) __builtin_trap();
    return uint32_t{b[at]} << 21 | uint32_t{b[at + 1]} << 14 | uint32_t{b[at + 2]} << 7 | uint32_t{b[at + 3]};
}

// Whole ID3v2.4 frames back to back, with the ids given.
void fuzz_check_frames(const CarriedId3Frames& frames) {
    const std::span<const uint8_t> b = frames.bytes;
    size_t pos = 0;
    size_t index = 0;
    while (pos < b.size()) {
        if (b.size() - pos < 10 || index >= frames.ids.size()) __builtin_trap();
        if (std::memcmp(b.data() + pos, frames.ids[index].data(), 4) != 0 || frames.ids[index].size() != 4)
            __builtin_trap();
        const uint32_t size = fuzz_synchsafe_at(b, pos + 4);
        if (size > b.size() - pos - 10) __builtin_trap();
        pos += 10 + size;
        ++index;
    }
    if (index != frames.ids.size()) __builtin_trap();
}

void fuzz_foreign_frames(std::span<const uint8_t> input) {
    CarriedId3Frames frames;
    try {
        frames = foreign_id3_frames(input, false, "fuzz.wav");
    } catch (const NksError&) {
        return;
    }
    fuzz_check_frames(frames);
    const std::vector<uint8_t> tag = build_id3_chunk(NksTags{}, frames.bytes);
    const CarriedId3Frames again = foreign_id3_frames(tag, false, "fuzz.wav");
    if (again.bytes != frames.bytes || again.ids != frames.ids) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::span<const uint8_t> input(data, size);
    const MemorySource source(input);
    fuzz_report(source);
    fuzz_tags(source);
    fuzz_foreign_frames(input);
    return 0;
}
