#pragma once
// Appending a byte range of a source to a file being written atomically: the step
// every rewrite that carries bytes through unread uses (a save's raw chunks and
// unedited audio, a tag rewrite's chunks).

#include <cstdint>
#include <vector>

#include "common/atomic_file.h"
#include "helpers_dsp/wav_codec/byte_source.h"

namespace pellisar {

// Appends the bytes of `range` to `out`: in the kernel when the range lies in a file
// (copy_file_range, leaving the source's copied pages in the page cache or not, as
// `source_cache` says), and whatever that did not copy through `buffer`, read and
// written in steps of at most `block_bytes`. Raises what the source or the writer
// raise; memory stays at one block whatever the range's size.
void copy_range_into(AtomicFileWriter& out, const ByteRange& range, std::vector<uint8_t>& buffer,
                     int64_t block_bytes, SourceCache source_cache = SourceCache::keep);

}  // namespace pellisar
