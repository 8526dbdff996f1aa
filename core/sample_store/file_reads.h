#pragma once
// What a pass reads of files, as byte ranges of their sources (the frames its segments
// view in file stores, the chunks a save carries by reference), and whether those bytes
// are still what the files held when opened: told without a read while the files'
// times have not moved, else by comparing the blocks read with the checksums the
// overview scan took (FileSource::check_as_opened, compare_as_opened).

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "helpers_dsp/wav_codec/byte_source.h"
#include "sample_store/segment.h"
#include "sample_store/segment_list.h"

namespace pellisar {

using FileReads = std::vector<ByteRange>;

// The bytes of file stores the segments view; nothing for other stores. Cost: one step
// per segment, nothing read.
FileReads file_reads(const std::vector<Segment>& segments);
FileReads file_reads(const SegmentList& content);
// Of frames [start, end) of `content` (the whole content for an empty range): what a
// process over that range reads, but for the frames around it some read too, which
// their own reads check (SegmentList::read_whole_into).
FileReads file_reads(const SegmentList& content, int64_t start, int64_t end);

struct FileReadsCheck {
    AsOpened state = AsOpened::yes;
    int64_t bytes_to_compare = 0;  // over every file, when `to_compare`
    // The first file found changed (`no`), or to compare (`to_compare`); null for `yes`.
    std::shared_ptr<const FileSource> file;
};

// check_as_opened of every file read: `no` when one is, else `to_compare` when one is,
// else `yes`. Cost: one fstat per file; nothing is read.
FileReadsCheck check_reads_as_opened(const FileReads& reads);
// compare_as_opened of every file read, in the order they come: `no` with the first
// changed file, else `yes`. `progress` as for compare_as_opened, over every file's bytes
// to compare; it may throw (a cancellation).
FileReadsCheck compare_reads_as_opened(const FileReads& reads,
                                       const std::function<void(int64_t done, int64_t total)>& progress = {});
// compare_reads_as_opened, raising SourceChangedError with the changed file's
// changed_message.
void require_reads_as_opened(const FileReads& reads);

}  // namespace pellisar
