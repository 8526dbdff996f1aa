#include "nks_tags/payload/nks_file.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "common/atomic_file.h"
#include "common/printable_name.h"
#include "helpers_dsp/wav_codec/byte_source.h"
#include "helpers_dsp/wav_codec/byte_writer.h"
#include "helpers_dsp/wav_codec/chunk_layout.h"
#include "helpers_dsp/wav_codec/chunk_walk.h"
#include "helpers_dsp/wav_codec/range_copy.h"
#include "helpers_dsp/wav_codec/wav_chunks.h"
#include "helpers_dsp/wav_codec/wav_reader.h"
#include "nks_tags/payload/id3_chunk.h"
#include "nks_tags/payload/id3_frames.h"
#include "nks_tags/payload/nks_payload.h"

namespace pellisar {
namespace {

namespace fs = std::filesystem;

constexpr uint64_t RIFF_SIZE_LIMIT = uint64_t{1} << 32;

bool is_tag_chunk(const std::string& id) {
    std::string lower = id;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower == "id3 ";
}

// What follows the marker in the first place it occurs, or none.
std::optional<std::span<const uint8_t>> after_marker(std::span<const uint8_t> bytes) {
    const auto* marker = reinterpret_cast<const uint8_t*>(NKS_MARKER.data());
    const auto at = std::search(bytes.begin(), bytes.end(), marker, marker + NKS_MARKER.size());
    if (at == bytes.end()) return std::nullopt;
    return bytes.subspan(static_cast<size_t>(at - bytes.begin()) + NKS_MARKER.size());
}

// What the last tag chunk that holds the marker holds: its payload (an empty map when
// it does not decode), or none, or word that it is too large to read.
struct FoundPayload {
    std::optional<MsgpackValue> value;
    bool too_large = false;
};

// A chunk read only in part counts as too large when its marker was not among the
// bytes read (it may lie further on) or its payload ran past them; so does a payload
// of too many values.
FoundPayload last_payload(const ByteSource& source, const std::string& name) {
    FoundPayload found;
    walk_riff_chunks(source, name, [&](const RiffChunk& chunk) {
        if (!is_tag_chunk(chunk.id)) return ChunkWalkStep::next;
        const bool in_part = chunk.size > NKS_READ_CAP_BYTES;
        std::vector<uint8_t> body(static_cast<size_t>(std::min(chunk.size, NKS_READ_CAP_BYTES)));
        if (!body.empty()) source.read_at(chunk.offset, body.data(), body.size());
        const auto rest = after_marker(body);
        if (!rest) {
            if (in_part) found = {std::nullopt, true};
            return ChunkWalkStep::next;
        }
        MsgpackFailure failure = MsgpackFailure::none;
        std::optional<MsgpackValue> value = decode_first_msgpack(*rest, &failure);
        const bool beyond = failure == MsgpackFailure::too_many_values ||
                            (in_part && failure == MsgpackFailure::ends_early);
        if (beyond) found = {std::nullopt, true};
        else found = {std::move(value).value_or(MsgpackValue{MsgpackMap{}}), false};
        return ChunkWalkStep::next;
    });
    return found;
}

void write_chunk_header(AtomicFileWriter& out, std::string_view id, uint64_t size) {
    std::vector<uint8_t> header;
    append_chars(header, id);
    append_u32(header, static_cast<uint32_t>(size));
    out.write(header.data(), header.size());
}

void write_pad(AtomicFileWriter& out, uint64_t size) {
    if (size & 1) out.write("\0", 1);
}

// Tags this editor could not read whole would be replaced by a record that does not
// hold them: the ones given, or the file's own as they stand now.
void refuse_tags_read_in_part(const ByteSource& source, const std::string& name, const NksTags& tags) {
    if (tags.too_large || last_payload(source, name).too_large)
        throw NksError(name + " holds NKS tags larger than this editor reads; writing would replace them, so the file "
                              "was left as it is.");
}

// A chunk the rewrite could not write back as the reader takes it: the audio of a data
// chunk whose size was never written when that audio is too long for a size to state
// (the size 0xFFFFFFFF itself reads as unknown again), and an empty data chunk, after
// which the tag chunk would read as audio.
void refuse_unwritable_data(const std::string& name, const RiffChunk& chunk) {
    if (chunk.id != "data") return;
    if (chunk.runs_to_end && chunk.size >= int64_t{WAV_DATA_SIZE_UNKNOWN})
        throw NksError(name + " cannot take the NKS tags: its audio, of a size the file never states, is 4 GiB or "
                              "more, more than a WAV file's data size can count; the file was left as it is.");
    if (chunk.size == 0)
        throw NksError(name + " holds no audio: NKS tags after its empty data chunk would be read as audio, so the "
                              "file was left as it is.");
}

// A chunk running past the end of the file is written back with the bytes present under
// their true size, as the codec carries it (plain_chunk_id); under an id no writer
// gives a chunk it is most often bytes read as a header, and is not written back as one.
// The data chunk is read as the codec reads it: the audio present.
void refuse_cut_chunk(const std::string& name, const RiffChunk& chunk) {
    if (chunk.id == "data" || chunk.size == int64_t{chunk.declared_size} || plain_chunk_id(chunk.id)) return;
    throw NksError(name + ": its \"" + escaped_controls(chunk.id) + "\" chunk declares " +
                   std::to_string(chunk.declared_size) + " bytes, but only " + std::to_string(chunk.size) +
                   " are left in the file, and its id is none a writer gives a chunk; NKS Tags does not write back "
                   "bytes that only read as a chunk, so the file was left as it is.");
}

// The file's own ID3 frames, gathered from its tag chunks for the new tag; only one
// tag's, since a tag holds one frame of each kind.
class CarriedFrames {
public:
    explicit CarriedFrames(const std::string& name) : _name(name) {}

    void take(const ByteSource& source, const RiffChunk& chunk) {
        std::vector<uint8_t> body(static_cast<size_t>(std::min(chunk.size, NKS_READ_CAP_BYTES)));
        if (!body.empty()) source.read_at(chunk.offset, body.data(), body.size());
        CarriedId3Frames found = foreign_id3_frames(body, static_cast<int64_t>(body.size()) < chunk.size, _name);
        for (const std::string& id : found.dropped.undefined) add_dropped_id(_frames.dropped.undefined, id);
        for (const std::string& id : found.dropped.discarded) add_dropped_id(_frames.dropped.discarded, id);
        if (found.ids.empty()) return;
        if (!_frames.ids.empty())
            throw NksError(_name + " holds two ID3 tags with frames of their own; NKS Tags writes one tag, which "
                                   "would drop one of them, so the file was left as it is.");
        _frames.bytes = std::move(found.bytes);
        _frames.ids = std::move(found.ids);
    }
    const std::vector<uint8_t>& bytes() const { return _frames.bytes; }
    const DroppedId3Frames& dropped() const { return _frames.dropped; }

private:
    const std::string& _name;
    CarriedId3Frames _frames;
};

}  // namespace

NksTags read_nks_source(const ByteSource& source, const std::string& name, const std::string& stem) {
    NksTags defaults;
    defaults.name = stem;
    try {
        const FoundPayload payload = last_payload(source, name);
        defaults.too_large = payload.too_large;
        const auto* map = payload.value ? std::get_if<MsgpackMap>(&payload.value->v) : nullptr;
        if (!map || map->empty()) return defaults;
        return nks_tags_from_payload(*map, defaults.name);
    } catch (...) {
        // A record that never fails: a file that cannot be read holds no tags.
        return defaults;
    }
}

NksTags read_nks(const fs::path& path) {
    std::shared_ptr<const FileSource> source;
    try {
        source = FileSource::open(path);
    } catch (...) {
        NksTags defaults;
        defaults.name = path.stem().string();
        return defaults;
    }
    return read_nks_source(*source, printable_name(path), path.stem().string());
}

DroppedId3Frames write_nks(const fs::path& path, const NksTags& tags) {
    const std::string name = printable_name(path);
    const auto source = FileSource::open(path);
    refuse_tags_read_in_part(*source, name, tags);
    // What the editor cannot open it does not rewrite either: it would only copy chunks
    // it cannot tell apart from bytes misread as chunks.
    scan_wav_source(source, name);

    std::vector<RiffChunk> kept;
    CarriedFrames carried(name);
    uint64_t length = RIFF_HEADER_SIZE;
    walk_riff_chunks(*source, name, [&](const RiffChunk& chunk) {
        if (is_tag_chunk(chunk.id)) {
            carried.take(*source, chunk);
            return ChunkWalkStep::next;
        }
        refuse_unwritable_data(name, chunk);
        refuse_cut_chunk(name, chunk);
        kept.push_back(chunk);
        length += CHUNK_HEADER_SIZE + static_cast<uint64_t>(chunk.size) + (chunk.size & 1);
        return ChunkWalkStep::next;
    });
    const std::vector<uint8_t> tag = build_id3_chunk(tags, carried.bytes());
    length += CHUNK_HEADER_SIZE + tag.size() + (tag.size() & 1);
    if (length - 8 >= RIFF_SIZE_LIMIT)
        throw NksError(name + " cannot take the NKS tags: the file would exceed the 4 GiB a WAV file can hold.");

    // The writer follows a symbolic link to the file read above.
    AtomicFileWriter out(path);
    write_chunk_header(out, "RIFF", length - 8);
    out.write("WAVE", 4);
    std::vector<uint8_t> buffer;
    for (const RiffChunk& chunk : kept) {
        // A data chunk that ran to the end states the size of its audio from now on.
        write_chunk_header(out, chunk.id, static_cast<uint64_t>(chunk.size));
        // The file is read once, to be replaced: its pages need not stay cached.
        copy_range_into(out, {source, chunk.offset, chunk.size}, buffer, NKS_COPY_BLOCK_BYTES, SourceCache::drop);
        write_pad(out, static_cast<uint64_t>(chunk.size));
    }
    write_chunk_header(out, "id3 ", tag.size());
    out.write(tag.data(), tag.size());
    write_pad(out, tag.size());
    out.commit();
    return carried.dropped();
}

}  // namespace pellisar
