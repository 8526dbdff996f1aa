#include "helpers_dsp/wav_codec/range_copy.h"

#include <algorithm>

namespace pellisar {

void copy_range_into(AtomicFileWriter& out, const ByteRange& range, std::vector<uint8_t>& buffer,
                     int64_t block_bytes, SourceCache source_cache) {
    int64_t done = 0;
    if (const auto* file = dynamic_cast<const FileSource*>(range.source.get()))
        done = out.copy_from_file(file->fd(), range.offset, range.size, source_cache);
    if (done == range.size) return;
    // The kernel copy stops at the file's end: a file cut short is named for the whole
    // range, where the reads below would name only their first block.
    raise_if_cut_short(range);
    buffer.resize(static_cast<size_t>(std::min<int64_t>(range.size - done, std::max<int64_t>(1, block_bytes))));
    while (done < range.size) {
        const auto n = static_cast<size_t>(std::min<int64_t>(range.size - done, static_cast<int64_t>(buffer.size())));
        range.source->read_at(range.offset + done, buffer.data(), n);
        out.write(buffer.data(), n);
        done += static_cast<int64_t>(n);
    }
}

}  // namespace pellisar
