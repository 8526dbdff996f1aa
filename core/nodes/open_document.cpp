#include "nodes/open_document.h"

#include <memory>
#include <string>

#include "common/printable_name.h"
#include "helpers_dsp/wav_codec/wav_chunks.h"
#include "helpers_dsp/wav_codec/wav_reader.h"
#include "helpers_dsp/wav_codec/wav_writer.h"
#include "nodes/save_document.h"
#include "sample_store/file_store.h"

namespace pellisar {

namespace {

// A data size never patched (WAV_DATA_SIZE_UNKNOWN) is unknown, not short.
bool data_chunk_cut_short(const WavScan& scan) {
    return !scan.recovered_data_size && scan.declared_data_size != WAV_DATA_SIZE_UNKNOWN &&
           scan.data_size < scan.declared_data_size;
}

// Audio taken from the file's length (a data size never written) can run past what a
// 32-bit data size counts, or fit it but not with the chunks a save writes around it:
// asked of the writer's own bound, over what a save would write now.
WavSizeOverflow save_overflow(const WaveDocument& doc) {
    try {
        return save_size_overflow(doc);
    } catch (const WavError&) {
        return WavSizeOverflow::none;  // a format the writer refuses, which has its own line
    }
}

// What a file that opens but is not whole, or cannot be written back in its format, warns.
void warn_about(const WavScan& scan, const WaveDocument& doc, const std::string& name, const LogFn& log) {
    if (!log) return;
    if (data_chunk_cut_short(scan)) {
        const int64_t bpf = bytes_per_frame(scan.fmt, scan.container_bytes);
        log(name + ": the data chunk is shorter than its header says: " + std::to_string(scan.frames) + " of " +
                std::to_string(scan.declared_data_size / bpf) + " frames are present.",
            "WARN");
    }
    if (scan.uncarried_tail_bytes > 0)
        log(name + ": its last " + std::to_string(scan.uncarried_tail_bytes) +
                " bytes read as no chunk (a header whose size runs past the end of the file); a save leaves them out.",
            "WARN");
    const std::string frames = std::to_string(doc.frames());
    const std::string unsaveable =
        ", more than a WAV file's 32-bit sizes can describe — it opens and edits, but cannot be saved whole.";
    switch (save_overflow(doc)) {
        case WavSizeOverflow::audio:
            log(name + ": its " + frames + " frames are 4 GiB of audio or more" + unsaveable, "WARN");
            break;
        case WavSizeOverflow::file:
            log(name + ": its " + frames + " frames with its other chunks make a file of 4 GiB or more" + unsaveable,
                "WARN");
            break;
        case WavSizeOverflow::none:
            break;
    }
    try {
        _fmt_chunk(scan.fmt, scan.fmt.bit_depth, scan.fmt.is_float, scan.fmt.channels);
    } catch (const WavError& e) {
        log(name + ": " + e.what() + " — it opens and edits, but cannot be saved.", "WARN");
    }
}

}  // namespace

WaveDocumentPtr open_document(const std::filesystem::path& path, const LogFn& log, const OpenSeams& seams) {
    std::shared_ptr<const FileSource> file = open_wav_file(path);
    WavScan scan = scan_wav_source(file, printable_name(path));
    if (seams.after_scan) seams.after_scan();
    // The scan's own descriptor: opening the path again would take whatever file is
    // there now, and give the scanned format, markers and chunks another file's samples.
    auto store = std::make_shared<const FileStore>(std::move(file), scan.fmt, scan.data_offset, scan.frames,
                                                   scan.container_bytes, log);
    // Published before the document exists, so it can be drawn at once and reports the store as scanning.
    store->allocate_pyramid();
    const int64_t frames = store->frames();
    DocumentOptions options;
    options.path = path;
    options.fmt = scan.fmt;
    options.loops = loops_to_half_open(scan.loops, frames);
    options.cues = std::move(scan.cues);
    options.root_note = scan.root_note;
    options.info = std::move(scan.info);
    options.extra_chunks = std::move(scan.extra_chunks);
    options.recovered_data_size = scan.recovered_data_size;
    auto doc = std::make_shared<WaveDocument>(segment_list_from_store(store), scan.fmt.sample_rate, std::move(options));
    warn_about(scan, *doc, printable_name(path), log);
    return doc;
}

}  // namespace pellisar
