/*
 * Turns audio segments into the byte ranges they occupy in files, then tells whether those bytes
 * are still what was there at opening. The file_reads overloads build the list; the checks regroup
 * it by file, so each source is asked once with its ranges together. One check answers without
 * comparing, one compares and reports progress, and the last turns a change into an exception.
 */
#include "sample_store/file_reads.h"

#include <algorithm>
#include <utility>

#include "sample_store/file_store.h"

namespace pellisar {
namespace {

// The ranges of each file read, files in the order they first come.
struct FileRanges {
    std::shared_ptr<const FileSource> file;
    std::vector<std::pair<int64_t, int64_t>> ranges;
};

// Sources are matched by pointer, and ranges are neither sorted nor merged. Reads from other kinds
// of source, or of no bytes, drop out and so count as unchanged.
std::vector<FileRanges> ranges_per_file(const FileReads& reads) {
    std::vector<FileRanges> out;
    for (const ByteRange& read : reads) {
        auto file = std::dynamic_pointer_cast<const FileSource>(read.source);
        if (!file || read.size <= 0) continue;
        auto it = std::find_if(out.begin(), out.end(), [&](const FileRanges& f) { return f.file == file; });
        if (it == out.end()) it = out.insert(out.end(), FileRanges{std::move(file), {}});
        it->ranges.emplace_back(read.offset, read.size);
    }
    return out;
}

}  // namespace

FileReads file_reads(const std::vector<Segment>& segments) {
    FileReads out;
    for (const Segment& s : segments) {
        const auto* file = dynamic_cast<const FileStore*>(s.store.get());
        if (!file) continue;
        ByteRange bytes = file->data_bytes(s.offset, s.length);
        if (bytes.size > 0) out.push_back(std::move(bytes));
    }
    return out;
}

FileReads file_reads(const SegmentList& content) { return file_reads(*content.segments()); }

FileReads file_reads(const SegmentList& content, int64_t start, int64_t end) {
    // An empty or reversed range means the whole content, not nothing.
    if (end <= start) return file_reads(content);
    return file_reads(content.slice(start, end));
}

FileReadsCheck check_reads_as_opened(const FileReads& reads) {
    FileReadsCheck out;
    for (const FileRanges& f : ranges_per_file(reads)) {
        const AsOpenedCheck check = f.file->check_as_opened(f.ranges);
        if (check.state == AsOpened::no) return {AsOpened::no, 0, f.file};
        // The loop goes on after a file that needs comparing, since a later changed file overrides
        // that answer.
        if (check.state != AsOpened::to_compare) continue;
        if (!out.file) out = {AsOpened::to_compare, 0, f.file};
        out.bytes_to_compare += check.bytes_to_compare;
    }
    return out;
}

FileReadsCheck compare_reads_as_opened(const FileReads& reads,
                                       const std::function<void(int64_t done, int64_t total)>& progress) {
    const std::vector<FileRanges> files = ranges_per_file(reads);
    // This first pass finds the total for progress, and returns on a change already evident before
    // any comparison starts.
    int64_t total = 0;
    for (const FileRanges& f : files) {
        const AsOpenedCheck check = f.file->check_as_opened(f.ranges);
        if (check.state == AsOpened::no) return {AsOpened::no, 0, f.file};
        total += check.bytes_to_compare;
    }
    int64_t before = 0;
    for (const FileRanges& f : files) {
        int64_t compared = 0;
        const auto report = [&](int64_t done, int64_t) {
            compared = done;
            // Progress runs across files: with 300 and 200 bytes to compare, 50 done in the second
            // reports 350 of 500.
            if (progress) progress(before + done, total);
        };
        if (f.file->compare_as_opened(f.ranges, report) == AsOpened::no) return {AsOpened::no, 0, f.file};
        before += compared;
    }
    return {};
}

void require_reads_as_opened(const FileReads& reads) {
    const FileReadsCheck check = compare_reads_as_opened(reads);
    // A `no` result carries its file, so the pointer is set here.
    if (check.state == AsOpened::no) throw SourceChangedError(check.file->changed_message());
}

}  // namespace pellisar
