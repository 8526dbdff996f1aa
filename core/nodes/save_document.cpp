#include "nodes/save_document.h"

#include <algorithm>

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

    const auto read = [&](int64_t start, int64_t count) {
        Block block(content->channels(), count);
        content->read_into(start, block.view());
        // A long save must not leave the whole mapped source resident.
        content->release_frames(start, start + count);
        return block;
    };
    write_wav_stream(path, read, content->frames(), fmt, write);
}

}  // namespace pellisar
