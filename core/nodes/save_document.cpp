#include "nodes/save_document.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <string>
#include <string_view>

#include "common/ascii_text.h"
#include "nodes/marker_records.h"
#include "sample_store/file_reads.h"
#include "sample_store/file_store.h"

namespace pellisar {

bool save_needs_dither(const WaveDocument& doc) {
    const WavFormat& fmt = doc.fmt();
    return doc.version() > 0 && !fmt.is_float && fmt.bit_depth < 32 && doc.dither_applied_at_version() != doc.version();
}

namespace {

bool has_chunk(const WaveDocument& doc, std::string_view id) {
    return std::any_of(doc.extra_chunks().begin(), doc.extra_chunks().end(),
                       [id](const WavChunk& chunk) { return chunk.id == id; });
}

// A list of labels, notes and texts keyed by cue id, in any letter case ("list",
// "ADTL"): other readers take its labels whatever the case.
bool holds_adtl_list(const WavChunk& chunk) {
    return same_ascii_letters(chunk.id, "LIST") && same_ascii_letters(chunk.head(4), "adtl");
}

// The carried chunks describe the markers still (or there are none to write).
bool markers_carried(const WaveDocument& doc) {
    return doc.markers_as_opened() && (has_chunk(doc, "cue ") || doc.markers().empty());
}

// The carried smpl describes the loops and root note still (or there are none).
bool loops_carried(const WaveDocument& doc) {
    return doc.loops_as_opened() && (has_chunk(doc, "smpl") || (doc.loops().empty() && !doc.root_note()));
}

}  // namespace

std::vector<WavChunk> save_chunks(const WaveDocument& doc) {
    // Unchanged markers keep their chunks byte for byte, with what the editor does not
    // model (region lengths, notes, texts).
    if (markers_carried(doc)) return doc.extra_chunks();
    // The markers are the truth now and their ids are numbered afresh: the file's cue
    // chunk and its lists keyed by the old ids are written anew, each record that
    // describes a marker still present moved to that marker's id.
    std::vector<WavChunk> out;
    std::vector<AdtlRecord> file_records;
    for (const WavChunk& chunk : doc.extra_chunks()) {
        if (holds_adtl_list(chunk)) {
            for (AdtlRecord& record : _parse_adtl_records(chunk.load())) file_records.push_back(std::move(record));
        } else if (chunk.id != "cue ") {
            out.push_back(chunk);
        }
    }
    const std::vector<Marker>& markers = doc.markers();
    const std::vector<AdtlRecord> kept = records_for_markers(markers, doc.source_cue_ids(), file_records);
    for (WavChunk& chunk : build_cue_chunks(markers, kept)) out.push_back(std::move(chunk));
    return out;
}

std::optional<ByteRange> unchanged_source_bytes(const SegmentList& content, const WavFormat& out) {
    const auto segments_ptr = content.segments();
    const std::vector<Segment>& segments = *segments_ptr;
    if (segments.size() != 1) return std::nullopt;
    const Segment& seg = segments.front();
    const auto* file = dynamic_cast<const FileStore*>(seg.store.get());
    // Samples in wider containers are not the bytes a packed encoder writes.
    if (!file || !file->packed() || seg.reversed || !gain_is_unity(seg.gain) || !bias_is_zero(seg.bias))
        return std::nullopt;
    const WavFormat& src = file->fmt();
    // Doubles narrow to float when decoded: only a copy of formats that decode and
    // encode back exactly is the same file.
    if (src.is_float != out.is_float || src.bit_depth != out.bit_depth || src.channels != out.channels ||
        (src.is_float && src.bit_depth != 32))
        return std::nullopt;
    return file->data_bytes(seg.offset, seg.length);
}

namespace {

// Document frames [start, start + out.frames) into `out`: the one place a save reads
// its audio, on whichever worker encodes them. A source cut short on disk since it was
// opened fails the save (ShortSourceError names its file) instead of writing silence
// for the frames it lost.
int64_t read_for_save(const SegmentList& content, int64_t start, BlockView out) {
    content.read_whole_into(start, out);
    return out.frames;
}

// What a save reads of the files opened with the document: the audio its content views
// in file stores, and the chunks it carries by reference.
FileReads reads_of(const SegmentList& content, const std::vector<WavChunk>& chunks) {
    FileReads reads = file_reads(content);
    for (const WavChunk& chunk : chunks)
        if (chunk.ref) reads.push_back(*chunk.ref);
    return reads;
}

// The format a save of `content` writes: the document's, at its rate and the content's channels.
WavFormat save_format(const WaveDocument& doc, const SegmentList& content) {
    WavFormat fmt = doc.fmt();
    fmt.sample_rate = doc.sample_rate();
    fmt.channels = content.channels();
    return fmt;
}

// What of a save's options shapes its file: the chunks carried and the loops.
WriteOptions save_file_layout(const WaveDocument& doc) {
    WriteOptions write;
    write.extra_chunks = save_chunks(doc);
    // Unchanged loops keep the source's smpl as it is; changed ones are written fresh,
    // keeping the source's other smpl fields.
    if (!loops_carried(doc)) {
        write.loops = loops_to_inclusive(doc.loops());
        write.root_note = doc.root_note();
    }
    return write;
}

}  // namespace

FileReads save_reads(const WaveDocument& doc) { return reads_of(*doc.content(), doc.extra_chunks()); }

WavSizeOverflow save_size_overflow(const WaveDocument& doc) {
    const SegmentListPtr content = doc.content();
    return wav_size_overflow(content->frames(), save_format(doc, *content), save_file_layout(doc));
}

void save_document(const WaveDocument& doc, const std::filesystem::path& path, const SaveOptions& options) {
    const SegmentListPtr content = doc.content();
    const WavFormat fmt = save_format(doc, *content);

    WriteOptions write = save_file_layout(doc);
    write.dither = options.dither.value_or(save_needs_dither(doc));
    write.rng = options.rng;
    write.chunk_frames = std::max<int64_t>(1, options.chunk_frames);
    // Before anything is made beside the target, and again before the new file replaces
    // it, for a rewrite while the audio was copied.
    const FileReads reads = reads_of(*content, write.extra_chunks);
    require_reads_as_opened(reads);
    write.before_commit = [token = options.token, &reads] {
        if (token) token->check("Save");
        require_reads_as_opened(reads);
    };
    write.progress = [&](int64_t done, int64_t total) {
        if (options.token) options.token->check("Save");
        if (options.progress) options.progress(total > 0 ? static_cast<double>(done) / static_cast<double>(total) : 1.0);
    };

    // Checked for every part too, on its worker: a cancel stops the steps being read.
    const FrameFiller fill = [&content = *content, token = options.token](int64_t start, BlockView out) {
        if (token) token->check("Save");
        return read_for_save(content, start, out);
    };
    // Source samples sit on their own lattice, where dither changes nothing, so audio
    // that is still one plain stretch of the source file is copied as it is encoded.
    write.raw_data = unchanged_source_bytes(*content, fmt);
    write_wav_stream_filled(path, fill, content->frames(), fmt, write);
}

}  // namespace pellisar
