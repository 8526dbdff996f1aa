#include "nodes/open_document.h"

#include <memory>

#include "helpers_dsp/wav_codec/wav_reader.h"
#include "sample_store/file_store.h"

namespace pellisar {

WaveDocumentPtr open_document(const std::filesystem::path& path) {
    WavScan scan = scan_wav(path);
    auto store = std::make_shared<const FileStore>(path, scan.fmt, scan.data_offset, scan.frames,
                                                   scan.container_bytes);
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
    return std::make_shared<WaveDocument>(segment_list_from_store(store), scan.fmt.sample_rate, std::move(options));
}

}  // namespace pellisar
