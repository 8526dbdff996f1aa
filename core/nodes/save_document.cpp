#include "nodes/save_document.h"

#include <algorithm>
#include <optional>

#include "common/serial_worker.h"
#include "sample_store/file_store.h"

namespace pellisar {

bool save_needs_dither(const WaveDocument& doc) {
    const WavFormat& fmt = doc.fmt();
    return doc.version() > 0 && !fmt.is_float && fmt.bit_depth < 32 && doc.dither_applied_at_version() != doc.version();
}

std::vector<WavChunk> save_chunks(const WaveDocument& doc) {
    std::vector<WavChunk> out;
    for (const WavChunk& chunk : doc.extra_chunks()) {
        // The markers are the truth now; the file's own cue and label chunks are replaced.
        if (chunk.id == "cue " || (chunk.id == "LIST" && chunk.head(4) == "adtl")) continue;
        out.push_back(chunk);
    }
    for (WavChunk& chunk : build_cue_chunks(doc.markers())) out.push_back(std::move(chunk));
    return out;
}

std::optional<ByteRange> unchanged_source_bytes(const SegmentList& content, const WavFormat& out) {
    const auto segments_ptr = content.segments();
    const std::vector<Segment>& segments = *segments_ptr;
    if (segments.size() != 1) return std::nullopt;
    const Segment& seg = segments.front();
    const auto* file = dynamic_cast<const FileStore*>(seg.store.get());
    if (!file || seg.reversed || !gain_is_unity(seg.gain) || !bias_is_zero(seg.bias)) return std::nullopt;
    const WavFormat& src = file->fmt();
    // Doubles narrow to float when decoded: only a copy of formats that decode and
    // encode back exactly is the same file.
    if (src.is_float != out.is_float || src.bit_depth != out.bit_depth || src.channels != out.channels ||
        (src.is_float && src.bit_depth != 32))
        return std::nullopt;
    return file->data_bytes(seg.offset, seg.length);
}

namespace {

// Steps shorter than this are read on one thread.
constexpr int64_t HALVED_READ_FRAMES = 65536;

// Frames [start, start + out.frames) with the second half read on `helper` (started on
// the first step long enough to halve) meanwhile:
// decoding and copying the source is the slowest stage of a long save, and reads of
// a content may run side by side.
void read_in_halves(const SegmentList& content, int64_t start, BlockView out, std::optional<SerialWorker>& helper) {
    if (out.frames < HALVED_READ_FRAMES) {
        content.read_into(start, out);
        return;
    }
    const int64_t first = out.frames / 2;
    if (!helper) helper.emplace();
    auto second = helper->submit([&content, start, first, out] { content.read_into(start + first, out.sub(first, out.frames - first)); });
    try {
        content.read_into(start, out.sub(0, first));
    } catch (...) {
        second.wait();
        throw;
    }
    second.get();
}

}  // namespace

void save_document(const WaveDocument& doc, const std::filesystem::path& path, const SaveOptions& options) {
    const SegmentListPtr content = doc.content();
    WavFormat fmt = doc.fmt();
    fmt.sample_rate = doc.sample_rate();
    fmt.channels = content->channels();

    WriteOptions write;
    write.extra_chunks = save_chunks(doc);
    write.dither = save_needs_dither(doc);
    write.rng = options.rng;
    write.loops = loops_to_inclusive(doc.loops());
    write.root_note = doc.root_note();
    write.chunk_frames = std::max<int64_t>(1, options.chunk_frames);
    write.progress = [&](int64_t done, int64_t total) {
        if (options.token) options.token->check("Save");
        if (options.progress) options.progress(total > 0 ? static_cast<double>(done) / static_cast<double>(total) : 1.0);
    };

    std::optional<SerialWorker> second_half_reader;
    const auto read = [&](int64_t start, int64_t count) {
        Block block(content->channels(), count);
        read_in_halves(*content, start, block.view(), second_half_reader);
        // A long save must not leave the whole mapped source resident.
        content->release_frames(start, start + count);
        return block;
    };
    // Source samples sit on their own lattice, where dither changes nothing, so audio
    // that is still one plain stretch of the source file is copied as it is encoded.
    write.raw_data = unchanged_source_bytes(*content, fmt);
    write_wav_stream(path, read, content->frames(), fmt, write);
}

}  // namespace pellisar
