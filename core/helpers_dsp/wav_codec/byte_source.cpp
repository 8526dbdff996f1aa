#include "helpers_dsp/wav_codec/byte_source.h"

#include "common/regular_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <system_error>

#include "common/core_constants.h"
#include "common/printable_name.h"

namespace pellisar {
namespace {

[[noreturn]] void raise_short_read(int64_t offset, size_t n, int64_t size) {
    throw std::runtime_error("Cannot read " + std::to_string(n) + " bytes at offset " + std::to_string(offset) +
                             ": the source holds " + std::to_string(size) + " bytes");
}

bool in_range(int64_t offset, size_t n, int64_t size) {
    return offset >= 0 && offset <= size && static_cast<uint64_t>(n) <= static_cast<uint64_t>(size - offset);
}

void check_range(int64_t offset, size_t n, int64_t size) {
    if (!in_range(offset, n, size)) raise_short_read(offset, n, size);
}

bool source_same_time(const struct timespec& a, const struct timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

bool source_same_status(const FileStatus& a, const FileStatus& b) {
    return a.size == b.size && source_same_time(a.modified, b.modified) && source_same_time(a.changed, b.changed);
}

// What a rename over the file's path, or its removal, does to the file it takes off the
// path: a link fewer and its status-change time moved, its bytes and its modification
// time as they were.
bool source_renamed_over(const FileStatus& before, const FileStatus& now) {
    return now.size == before.size && source_same_time(now.modified, before.modified) && now.links < before.links;
}

FileStatus source_status_of(const struct stat& st) {
    return {static_cast<int64_t>(st.st_size), st.st_mtim, st.st_ctim, static_cast<uint64_t>(st.st_nlink)};
}

int64_t source_block_count(int64_t size) {
    return (std::max<int64_t>(0, size) + SOURCE_CHECK_BLOCK_BYTES - 1) / SOURCE_CHECK_BLOCK_BYTES;
}

// The blocks [first, end) that `ranges` touch, in ascending order, each once.
std::vector<std::pair<int64_t, int64_t>> source_block_spans(FileSource::Ranges ranges, int64_t blocks) {
    std::vector<std::pair<int64_t, int64_t>> spans;
    for (const auto& [offset, n] : ranges) {
        if (n <= 0) continue;
        const int64_t first = std::clamp<int64_t>(offset / SOURCE_CHECK_BLOCK_BYTES, 0, blocks);
        const int64_t end = std::clamp<int64_t>((offset + n - 1) / SOURCE_CHECK_BLOCK_BYTES + 1, first, blocks);
        if (first < end) spans.emplace_back(first, end);
    }
    std::sort(spans.begin(), spans.end());
    std::vector<std::pair<int64_t, int64_t>> merged;
    for (const auto& span : spans) {
        if (!merged.empty() && span.first <= merged.back().second) {
            merged.back().second = std::max(merged.back().second, span.second);
        } else {
            merged.push_back(span);
        }
    }
    return merged;
}

}  // namespace

// Which blocks are known to hold what the file held when opened, and at which status.
struct FileSource::Checksums {
    Checksums(const FileStatus& opened, int64_t size)
        : trusted(opened),
          sums(static_cast<size_t>(source_block_count(size))),
          summed(sums.size()),
          known_at(sums.size()) {}

    // The status `now` becomes the trusted one. A move that is not a rename over the
    // path or a removal of it starts a new generation: every block is to be compared
    // again before it counts as opened. (A rewrite with the time put back and a link
    // taken between two looks at the status would pass for a rename.)
    void settle(const FileStatus& now) {
        if (source_same_status(now, trusted)) return;
        if (!source_renamed_over(trusted, now)) ++generation;
        trusted = now;
    }

    std::mutex mutex;
    FileStatus trusted;       // the status at which blocks of `generation` are known as opened
    uint32_t generation = 0;  // every block is known as opened at the open, checksum or not
    std::vector<uint64_t> sums;
    std::vector<uint8_t> summed;
    std::vector<uint32_t> known_at;  // the generation each block was last known as opened at
    bool changed = false;            // a block was found to differ: for the rest of the source's life
};

std::shared_ptr<const FileSource> FileSource::open(const std::filesystem::path& path) {
    const int fd = open_regular_file(path);
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        const int err = errno;
        ::close(fd);
        throw std::system_error(err, std::generic_category(), "Cannot measure " + printable_path(path));
    }
    return std::shared_ptr<const FileSource>(new FileSource(fd, st, path));
}

FileSource::FileSource(int fd, const struct stat& st, std::filesystem::path path)
    : _fd(fd),
      _size(static_cast<int64_t>(st.st_size)),
      _path(std::move(path)),
      _checksums(std::make_unique<Checksums>(source_status_of(st), _size)) {}

FileSource::~FileSource() { ::close(_fd); }

int64_t FileSource::size_now() const {
    struct stat st {};
    return ::fstat(_fd, &st) == 0 ? static_cast<int64_t>(st.st_size) : _size;
}

void FileSource::raise_cut_short(int64_t offset, int64_t n) const {
    // Past the length at open is past this source's bytes, whatever the file holds now.
    const int64_t end = std::min(size_now(), _size);
    const int64_t missing = n - std::clamp<int64_t>(end - offset, 0, n);
    throw std::runtime_error(printable_name(_path) + " changed on disk: it now ends at byte " +
                             std::to_string(end) + ", and " + std::to_string(missing) + " of the " + std::to_string(n) +
                             " bytes to be read from byte " + std::to_string(offset) + " on are missing");
}

std::optional<FileStatus> FileSource::status_now() const {
    struct stat st {};
    if (::fstat(_fd, &st) != 0) return std::nullopt;
    return source_status_of(st);
}

AsOpenedCheck FileSource::check_as_opened(Ranges ranges) const {
    int64_t end = 0;
    for (const auto& [offset, n] : ranges)
        if (n > 0) end = std::max(end, offset + n);
    if (end == 0) return {};
    const std::optional<FileStatus> now = status_now();
    if (!now || now->size < end) return {};
    const auto spans = source_block_spans(ranges, static_cast<int64_t>(_checksums->sums.size()));
    Checksums& c = *_checksums;
    std::scoped_lock lock(c.mutex);
    if (c.changed) return {AsOpened::no, 0};
    c.settle(*now);
    int64_t bytes = 0;
    for (const auto& [first, last] : spans) {
        for (int64_t k = first; k < last; ++k) {
            const auto i = static_cast<size_t>(k);
            if (c.known_at[i] == c.generation) continue;
            if (!c.summed[i]) return {AsOpened::no, 0};
            bytes += std::min(SOURCE_CHECK_BLOCK_BYTES, _size - k * SOURCE_CHECK_BLOCK_BYTES);
        }
    }
    if (bytes == 0) return {};
    return {AsOpened::to_compare, bytes};
}

AsOpened FileSource::compare_as_opened(Ranges ranges,
                                       const std::function<void(int64_t done, int64_t total)>& progress) const {
    const AsOpenedCheck first = check_as_opened(ranges);
    if (first.state != AsOpened::to_compare) return first.state;
    Checksums& c = *_checksums;
    std::vector<unsigned char> block(static_cast<size_t>(std::min(SOURCE_CHECK_BLOCK_BYTES, _size)));
    BlockChecksum sum;
    int64_t done = 0;
    for (const auto& [first_block, last_block] : source_block_spans(ranges, static_cast<int64_t>(c.sums.size()))) {
        for (int64_t k = first_block; k < last_block; ++k) {
            const auto i = static_cast<size_t>(k);
            uint32_t generation = 0;
            uint64_t expected = 0;
            {
                std::scoped_lock lock(c.mutex);
                if (c.changed) return AsOpened::no;
                if (c.known_at[i] == c.generation) continue;
                if (!c.summed[i]) return AsOpened::no;
                generation = c.generation;
                expected = c.sums[i];
            }
            const int64_t length = std::min(SOURCE_CHECK_BLOCK_BYTES, _size - k * SOURCE_CHECK_BLOCK_BYTES);
            const int64_t got = read_up_to(k * SOURCE_CHECK_BLOCK_BYTES, block.data(), length);
            // A file that now ends inside the block was cut short, not rewritten: the
            // reads that reach past its end say so, whichever of them comes first.
            if (got != length) return AsOpened::yes;
            sum.reset();
            sum.update(block.data(), static_cast<size_t>(got));
            {
                std::scoped_lock lock(c.mutex);
                if (sum.value() != expected) {
                    c.changed = true;
                    return AsOpened::no;
                }
                // A status that moved meanwhile leaves the block to be compared again.
                if (c.generation == generation) c.known_at[i] = generation;
            }
            done += length;
            if (progress) progress(done, first.bytes_to_compare);
        }
    }
    return AsOpened::yes;
}

std::string FileSource::changed_message() const {
    return printable_name(_path) +
           " changed on disk: it was rewritten in place after it was opened, and what it holds now is not what was "
           "opened. Close it and open it again.";
}

bool FileSource::keep_checksum(int64_t block, uint64_t sum) const {
    const std::optional<FileStatus> now = status_now();
    if (!now) return false;
    Checksums& c = *_checksums;
    const auto i = static_cast<size_t>(block);
    std::scoped_lock lock(c.mutex);
    c.settle(*now);
    if (c.changed || i >= c.sums.size() || c.known_at[i] != c.generation) return false;
    c.sums[i] = sum;
    c.summed[i] = 1;
    return true;
}

void FileSource::ChecksumPass::feed(int64_t offset, const void* data, int64_t n) {
    if (_ended || n <= 0) return;
    if (offset > _next) read_up_to_offset(offset);
    n = std::min(n, _file._size - offset);  // never past the length at open
    const int64_t skip = _next - offset;
    if (_ended || skip >= n) return;
    take(static_cast<const unsigned char*>(data) + skip, n - skip);
}

void FileSource::ChecksumPass::finish() {
    if (!_ended) read_up_to_offset(_file._size);
}

void FileSource::ChecksumPass::take(const unsigned char* data, int64_t n) {
    while (n > 0 && !_ended) {
        const int64_t block = _next / SOURCE_CHECK_BLOCK_BYTES;
        const int64_t block_end = std::min(_file._size, (block + 1) * SOURCE_CHECK_BLOCK_BYTES);
        const int64_t part = std::min(n, block_end - _next);
        if (part <= 0) break;
        _sum.update(data, static_cast<size_t>(part));
        data += part;
        n -= part;
        _next += part;
        if (_next < block_end) continue;
        if (!_file.keep_checksum(block, _sum.value())) _ended = true;
        _sum.reset();
    }
}

void FileSource::ChecksumPass::read_up_to_offset(int64_t offset) {
    offset = std::min(offset, _file._size);
    if (offset <= _next) return;
    std::vector<unsigned char> buffer(static_cast<size_t>(std::min(SOURCE_CHECK_BLOCK_BYTES, offset - _next)));
    while (_next < offset && !_ended) {
        const int64_t want = std::min(static_cast<int64_t>(buffer.size()), offset - _next);
        const int64_t got = _file.read_up_to(_next, buffer.data(), want);
        take(buffer.data(), got);
        if (got < want) _ended = true;  // the file ends sooner than it did
    }
}

void FileSource::read_at(int64_t offset, void* dst, size_t n) const {
    if (offset < 0) check_range(offset, n, _size);
    const auto wanted = static_cast<int64_t>(n);
    if (!in_range(offset, n, _size) || read_up_to(offset, dst, wanted) < wanted) raise_cut_short(offset, wanted);
}

int64_t FileSource::read_up_to(int64_t offset, void* dst, int64_t n) const {
    if (offset < 0 || offset >= _size || n <= 0) return 0;
    n = std::min(n, _size - offset);
    char* p = static_cast<char*>(dst);
    int64_t done = 0;
    while (done < n) {
        const ssize_t r = ::pread(_fd, p + done, static_cast<size_t>(n - done), static_cast<off_t>(offset + done));
        if (r < 0) {
            if (errno == EINTR) continue;
            throw std::system_error(errno, std::generic_category(), "Cannot read " + printable_path(_path));
        }
        if (r == 0) break;
        done += r;
    }
    return done;
}

void MemorySource::read_at(int64_t offset, void* dst, size_t n) const {
    check_range(offset, n, size());
    if (n > 0) std::memcpy(dst, _bytes.data() + offset, n);
}

std::vector<uint8_t> ByteRange::load() const {
    std::vector<uint8_t> out(static_cast<size_t>(size));
    if (size > 0) source->read_at(offset, out.data(), out.size());
    return out;
}

void raise_if_cut_short(const ByteRange& range) {
    const auto* file = dynamic_cast<const FileSource*>(range.source.get());
    if (file && file->size_now() < range.offset + range.size) file->raise_cut_short(range.offset, range.size);
}

}  // namespace pellisar
