// libFuzzer target for writing back what the WAV reader opens. An input that opens as a
// document (open_document, as the editor opens a file) is saved through the editor's own
// save (save_document) and, as a file on disk, tagged by the NKS rewrite (write_nks).
// Each written file must be well formed (the scan takes it, every chunk lies whole under
// the size its header states, odd ones padded, the RIFF size the length minus 8) and
// hold the same frames, format and samples bit for bit, the same chunks with their
// payloads, and the same metadata read from them (INFO fields, cue points with their
// labels, loops, root note) that the document showed. An unedited save rebuilds only the
// fact chunk (float formats) and may write the format extensible (more than 2 channels);
// the tag write replaces every tag chunk by one at the end. A save may refuse only a
// format the open said it cannot save; a tag write that refuses a chunk running past the
// end of the file may do so only where the document does not carry that chunk either.
// The files are written in a folder of this process's own under the temporary folder.

#include <stdlib.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "helpers_dsp/wav_codec/chunk_walk.h"
#include "helpers_dsp/wav_codec/wav_reader.h"
#include "nks_tags/payload/nks_file.h"
#include "nodes/open_document.h"
#include "nodes/save_document.h"

using namespace pellisar;
namespace fs = std::filesystem;

namespace {

// A folder made for this process, removed with its files when the process ends.
class RoundTripFolder {
public:
    RoundTripFolder() {
        std::string pattern = (fs::temp_directory_path() / "pellisar_fuzz_round_trip_XXXXXX").string();
        if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
        _path = pattern;
    }
    ~RoundTripFolder() {
        std::error_code ec;
        fs::remove_all(_path, ec);
    }
    RoundTripFolder(const RoundTripFolder&) = delete;
    RoundTripFolder& operator=(const RoundTripFolder&) = delete;
    const fs::path& path() const { return _path; }

private:
    fs::path _path;
};

const fs::path& round_trip_folder() {
    static const RoundTripFolder folder;
    return folder.path();
}

void write_input(const fs::path& path, std::span<const uint8_t> input) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(input.data()), static_cast<std::streamsize>(input.size()));
    if (!out.flush()) throw std::runtime_error("cannot write the input file");
}

std::vector<uint8_t> read_back(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Every chunk of a written file lies whole under the size its header states, an odd one
// followed by its pad byte, nothing after the last, and the RIFF size is the length − 8.
void check_well_formed(const std::vector<uint8_t>& file) {
    const MemorySource source(file);
    int64_t end = RIFF_HEADER_SIZE;
    const uint32_t riff_size = walk_riff_chunks(source, "written.wav", [&](const RiffChunk& chunk) {
        if (chunk.size != int64_t{chunk.declared_size} || chunk.pad_missing || chunk.runs_to_end) __builtin_trap();
        if (chunk.offset != end + 8) __builtin_trap();
        end = chunk.offset + chunk.size + (chunk.size & 1);
        return ChunkWalkStep::next;
    });
    if (end != static_cast<int64_t>(file.size()) || int64_t{riff_size} != end - 8) __builtin_trap();
}

bool same_sample(float a, float b) {
    if (std::isnan(a) && std::isnan(b)) return true;
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// The written file decodes to exactly the document's samples.
void check_samples(const fs::path& written, const WaveDocument& doc) {
    const WavData data = read_wav(written);
    const Block want = doc.read(0, doc.frames());
    if (data.samples.channels() != want.channels() || data.samples.frames() != want.frames()) __builtin_trap();
    for (size_t i = 0; i < want.size(); ++i)
        if (!same_sample(data.samples.data()[i], want.data()[i])) __builtin_trap();
}

// What a document shows of a file's chunks.
void check_same_metadata(const WavScan& a, const WavScan& b) {
    if (a.info != b.info || a.cues != b.cues || a.loops != b.loops || a.root_note != b.root_note) __builtin_trap();
}

bool is_tag_id(const std::string& id) {
    std::string lower = id;
    for (char& c : lower) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return lower == "id3 ";
}

struct CarriedChunk {
    std::string id;
    std::vector<uint8_t> bytes;
    bool operator==(const CarriedChunk&) const = default;
};

// The chunks carried in `chunks`, in order, without those `skip` names.
template <typename Skip>
std::vector<CarriedChunk> carried_without(const std::vector<WavChunk>& chunks, Skip skip) {
    std::vector<CarriedChunk> out;
    for (const WavChunk& chunk : chunks)
        if (!skip(chunk.id)) out.push_back({chunk.id, chunk.load()});
    return out;
}

// How many chunks other than fmt and data the walk finds in the file.
size_t walked_chunks(const ByteSource& source) {
    size_t n = 0;
    walk_riff_chunks(source, "input.wav", [&](const RiffChunk& chunk) {
        n += chunk.id != "fmt " && chunk.id != "data";
        return ChunkWalkStep::next;
    });
    return n;
}

void check_save(const fs::path& dir, const WaveDocument& doc, const WavScan& opened, bool unsaveable) {
    const fs::path saved = dir / "saved.wav";
    try {
        save_document(doc, saved);
    } catch (const WavError&) {
        if (!unsaveable) __builtin_trap();
        return;
    }
    check_well_formed(read_back(saved));
    const WavScan scan = scan_wav(saved);
    const WavFormat& in = opened.fmt;
    WavFormat want = in;
    want.extensible = in.extensible || in.channels > 2;
    if (scan.fmt != want || scan.container_bytes != 0 || scan.frames != doc.frames()) __builtin_trap();
    check_samples(saved, doc);
    const auto fact = [](const std::string& id) { return id == "fact"; };
    if (carried_without(scan.extra_chunks, fact) != carried_without(doc.extra_chunks(), fact)) __builtin_trap();
    check_same_metadata(scan, opened);
}

void check_tag_write(const fs::path& dir, std::span<const uint8_t> input, const WaveDocument& doc,
                     const WavScan& opened) {
    const fs::path tagged = dir / "tagged.wav";
    write_input(tagged, input);
    try {
        write_nks(tagged, NksTags{});
    } catch (const NksError& e) {
        // A chunk past the end of the file is refused only where the document left it out.
        const bool cut_chunk = std::string(e.what()).find(" chunk declares ") != std::string::npos;
        if (cut_chunk && walked_chunks(MemorySource(input)) == doc.extra_chunks().size()) __builtin_trap();
        return;
    } catch (const WavError&) {
        return;  // "{name} is not a RIFF/WAVE file" and the reader's refusals
    }
    check_well_formed(read_back(tagged));
    const WavScan scan = scan_wav(tagged);
    if (scan.fmt != opened.fmt || scan.container_bytes != opened.container_bytes || scan.frames != doc.frames())
        __builtin_trap();
    check_samples(tagged, doc);
    if (scan.extra_chunks.empty() || scan.extra_chunks.back().id != "id3 ") __builtin_trap();
    if (carried_without(scan.extra_chunks, is_tag_id) != carried_without(opened.extra_chunks, is_tag_id))
        __builtin_trap();
    check_same_metadata(scan, opened);
    if (!read_nks(tagged).present) __builtin_trap();
}

void round_trip(std::span<const uint8_t> input) {
    const fs::path& dir = round_trip_folder();
    const fs::path source = dir / "input.wav";
    write_input(source, input);
    bool unsaveable = false;
    const LogFn log = [&](const std::string& message, const std::string& level) {
        if (level == "WARN" && message.find("cannot be saved") != std::string::npos) unsaveable = true;
    };
    WaveDocumentPtr doc;
    WavScan opened;
    try {
        doc = open_document(source, log);
        opened = scan_wav(source);
    } catch (const WavError&) {
        return;
    }
    check_save(dir, *doc, opened, unsaveable);
    check_tag_write(dir, input, *doc, opened);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    round_trip(std::span<const uint8_t>(data, size));
    return 0;
}
