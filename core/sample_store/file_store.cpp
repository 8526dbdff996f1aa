/*
 * Serves frames of PCM or float audio straight from an open file, and keeps doing so when that
 * file shrinks. The public constructors check the layout and settle how many whole frames exist
 * before the private one stores anything. Reads pass from read_into through read_frames to
 * read_through_file, and the first one that comes up short records the cut and has the overview
 * silenced. The overview scan takes the same path through ScanReads, so its bytes feed the
 * checksums as well. Where both locks are needed, `_scan_mutex` is taken before `_pyramid_mutex`.
 */
#include "sample_store/file_store.h"

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/core_constants.h"
#include "common/printable_name.h"
#include "helpers_dsp/wav_codec/pcm_decode.h"
#include "sample_store/peak_pyramid.h"

namespace pellisar {

// Runs before any use of bytes_per_frame as a divisor, so a layout that cannot be decoded is
// refused before frames are counted.
void FileStore::check_layout(const WavFormat& fmt, int64_t data_offset, int64_t frames) {
    if (!decodable_width(fmt.bit_depth, fmt.is_float))
        throw WavError("Unsupported bit depth for mapping: " + std::to_string(fmt.bit_depth));
    if (fmt.channels < 1) throw WavError("Unsupported channel count for mapping: " + std::to_string(fmt.channels));
    if (data_offset < 0 || frames < 0) throw std::invalid_argument("negative data chunk range");
}

FileStore::Opened FileStore::held_data(std::shared_ptr<const FileSource> file, const WavFormat& fmt,
                                      int64_t data_offset, int64_t frames, int container_bytes) {
    check_layout(fmt, data_offset, frames);
    if (!file) throw std::invalid_argument("a file store without a file");
    // Tested after the null check, so a missing file is refused even when no frames are asked for.
    if (frames == 0) return {nullptr, 0};
    // A data offset past the end counts as no bytes, and the division drops a trailing partial
    // frame. With 4 bytes a frame, a 1046-byte file and data at 44, 1002 bytes remain, which is
    // 250 frames; a request for 300 gives a store of 250.
    const int64_t held = std::max<int64_t>(0, file->size() - data_offset) / bytes_per_frame(fmt, container_bytes);
    return {std::move(file), std::min(frames, held)};
}

FileStore::Opened FileStore::open_data(const std::filesystem::path& path, const WavFormat& fmt,
                                      int64_t data_offset, int64_t frames, int container_bytes) {
    // Checked before the open, so a bad format is reported as such whatever the path names, and a
    // request for 0 frames never touches the disk.
    check_layout(fmt, data_offset, frames);
    if (frames == 0) return {nullptr, 0};
    return held_data(FileSource::open(path), fmt, data_offset, frames, container_bytes);
}

// `file` is copied into held_data rather than moved because the path argument reads it too, and
// the order in which arguments are evaluated is not fixed. For the same reason the path expression
// must cope with a null file itself: it may run before held_data throws.
FileStore::FileStore(std::shared_ptr<const FileSource> file, WavFormat fmt, int64_t data_offset, int64_t frames,
                     int container_bytes, LogFn log)
    : FileStore(held_data(file, fmt, data_offset, frames, container_bytes),
                file ? file->path() : std::filesystem::path(), fmt, data_offset, container_bytes, std::move(log)) {}

FileStore::FileStore(const std::filesystem::path& path, WavFormat fmt, int64_t data_offset, int64_t frames,
                     int container_bytes, LogFn log)
    : FileStore(open_data(path, fmt, data_offset, frames, container_bytes), path, fmt, data_offset, container_bytes,
                std::move(log)) {}

// A container no wider than the sample is stored as 0, which is what packed() tests: 24-bit
// samples in 4 bytes keep 4, 16-bit samples in 2 become 0. `_bytes_per_frame` is computed from
// that member, so `_container_bytes` has to stay declared before it.
FileStore::FileStore(Opened opened, const std::filesystem::path& path, const WavFormat& fmt, int64_t data_offset,
                     int container_bytes, LogFn log)
    : Store(fmt.channels, opened.frames),
      _path(path),
      _fmt(fmt),
      _data_offset(data_offset),
      _container_bytes(container_bytes > fmt.bit_depth / 8 ? container_bytes : 0),
      _bytes_per_frame(bytes_per_frame(fmt, _container_bytes)),
      _file(std::move(opened.file)),
      _log(std::move(log)) {}

int64_t FileStore::frames_held_before(int64_t offset) const {
    // The quotient goes negative once the file ends before the data chunk, hence the lower bound
    // of 0. The caller's read found nothing at `offset`, hence the upper one.
    return std::clamp<int64_t>((_file->size_now() - _data_offset) / _bytes_per_frame, 0, offset);
}

void FileStore::note_cut_short(int64_t held) const {
    // The exchange picks one winner among threads that find the cut together; the others leave
    // without logging.
    if (_cut_short_noted.exchange(true)) return;
    // Stored before silence_lost_overview is called below, which does nothing while the value is
    // still -1.
    _held_after_cut.store(held, std::memory_order_release);
    log_if(_log,
           printable_name(_path) + " changed on disk: it holds " + std::to_string(held) + " of the " +
               std::to_string(frames()) +
               " frames it had when opened. The missing audio reads as silence and cannot be saved.",
           "WARN");
    silence_lost_overview();
}

void FileStore::require_unchanged_on_disk(int64_t offset, int64_t n) const {
    if (!_file) return;
    const ByteRange bytes = data_bytes(offset, n);
    if (bytes.size <= 0) return;
    const std::pair<int64_t, int64_t> range{bytes.offset, bytes.size};
    // Only a definite `no` refuses the range; any other answer lets the caller go on.
    if (_file->compare_as_opened({&range, 1}) == AsOpened::no) throw SourceChangedError(_file->changed_message());
}

void FileStore::silence_lost_overview() const {
    const int64_t held = _held_after_cut.load(std::memory_order_acquire);
    if (held < 0) return;
    std::scoped_lock lock(_pyramid_mutex);
    // A scan still running reads the lost frames as silence itself; it comes back here
    // once complete, for the columns it covered before the cut.
    if (!_scanned || !_scanned->complete() || _overview_silenced) return;
    // Rounds down to the start of the column the cut falls in, so that column can keep the peaks
    // of its surviving frames. With 1000 frames held and a base of 256, `from` is 768 and the tail
    // is 232 frames.
    const int64_t from = held / _scanned->base() * _scanned->base();
    // Starts as zeros, so if the file shrinks again before the read below, the frames it misses
    // count as silence. That read cannot come back for the mutex held here, since the cut is
    // already noted.
    Block tail = Block::zeros(channels(), held - from);
    if (tail.frames() > 0) read_into(from, tail.view());
    _scanned = _scanned->silenced_from(held, tail.view());
    publish_pyramid(_scanned);
    _overview_silenced = true;
}

int64_t FileStore::read_into(int64_t offset, BlockView out) const { return read_frames(offset, out, nullptr); }

int64_t FileStore::read_frames(int64_t offset, BlockView out, FileSource::ChecksumPass* checksums) const {
    const int64_t total = frames();
    offset = std::clamp<int64_t>(offset, 0, total);
    const int64_t n = std::min(out.frames, total - offset);
    if (n <= 0) return 0;
    const int64_t bytes = read_through_file(offset * _bytes_per_frame, n, out, checksums);
    const int64_t done = bytes / _bytes_per_frame;
    // The flag only spares later short reads the work; the exchange in note_cut_short is what
    // decides who reports.
    if (done < n && !_cut_short_noted.load(std::memory_order_relaxed)) {
        // The file ended where the read stopped; a read that found nothing only knows
        // that it ended no later than its offset, and asks the file how much is left.
        note_cut_short(bytes > 0 ? offset + done : frames_held_before(offset));
    }
    return done;
}

int64_t FileStore::read_through_file(int64_t byte_offset, int64_t n, BlockView out,
                                     FileSource::ChecksumPass* checksums) const {
    // Every read copies through the kernel: a program that cuts the file in place then
    // makes the read come short, where a touched page of a mapping would fault (SIGBUS).
    // A small window costs one positional read; on long passes copying beats page faults
    // and page-table walks, and nothing stays resident, so a scan of a file of any size
    // keeps memory flat.
    thread_local std::vector<uint8_t> buffer;
    // At least one frame a piece, or a frame larger than the piece size would leave the loop
    // without progress.
    const int64_t piece = std::max<int64_t>(1, FILE_STORE_READ_PIECE_BYTES / _bytes_per_frame);
    const auto need = static_cast<size_t>(std::min(piece, n) * _bytes_per_frame);
    // The buffer belongs to the thread, is shared by the stores it reads and only grows, so
    // repeated reads do not allocate.
    if (buffer.size() < need) buffer.resize(need);
    int64_t done = 0;
    int64_t bytes = 0;
    while (done < n) {
        const int64_t want = std::min(piece, n - done);
        const int64_t at = _data_offset + byte_offset + done * _bytes_per_frame;
        const int64_t got = _file->read_up_to(at, buffer.data(), want * _bytes_per_frame);
        // Fed the raw bytes before decoding, including those of a trailing partial frame that is
        // never decoded.
        if (checksums) checksums->feed(at, buffer.data(), got);
        const int64_t whole = got / _bytes_per_frame;
        decode_to_planar(buffer.data(), whole, _fmt.channels, _fmt.bit_depth, _fmt.is_float, out.sub(done, whole),
                         _container_bytes);
        done += whole;
        // Counts partial frames too, so read_frames can tell a file that ends inside the first
        // frame asked for, where the held count is exactly `offset`, from one that ended somewhere
        // earlier.
        bytes += got;
        if (whole < want) break;  // the file was cut short after it was opened
    }
    return bytes;
}

std::shared_ptr<PeakPyramid> FileStore::pyramid_for_scan() const {
    std::scoped_lock lock(_pyramid_mutex);
    if (!_scanned) {
        _scanned = PeakPyramid::allocate(*this);
        // Published while still empty: the scan fills this same object, so the lock is not needed
        // during the scan.
        publish_pyramid(_scanned);
    }
    return _scanned;
}

std::shared_ptr<const PeakPyramid> FileStore::allocate_pyramid() const { return pyramid_for_scan(); }

// The store as the overview scan reads it: its reads also feed the file's checksums.
class FileStore::ScanReads final : public Store {
public:
    // Keeps a plain reference to the store, so it must not outlive it; scan_pyramid makes one for
    // a single scan call. `checksums` may be null, and the reads are then ordinary ones.
    ScanReads(const FileStore& store, FileSource::ChecksumPass* checksums)
        : Store(store.channels(), store.frames()), _store(store), _checksums(checksums) {}
    std::string_view kind() const override { return _store.kind(); }
    int64_t read_into(int64_t offset, BlockView out) const override {
        return _store.read_frames(offset, out, _checksums);
    }

private:
    const FileStore& _store;
    FileSource::ChecksumPass* _checksums;
};

bool FileStore::scan_pyramid(const CancelToken* token, const ScanProgress& progress) const {
    std::scoped_lock lock(_scan_mutex);
    // A pass left by a stopped scan is kept and fed further by the next call, since the scan
    // resumes where it stopped. Starting a new one then would miss the bytes already read.
    if (_file && !_checksums_done && !_checksums) _checksums = std::make_unique<FileSource::ChecksumPass>(*_file);
    if (!pyramid_for_scan()->scan(ScanReads(*this, _checksums.get()), token, progress)) return false;
    if (_checksums) {
        _checksums->finish();
        _checksums.reset();
        _checksums_done = true;
    }
    // A cut noted while the scan was running left the overview alone because the pyramid was
    // incomplete, so it is dealt with here.
    silence_lost_overview();
    return true;
}

ByteRange FileStore::data_bytes(int64_t offset, int64_t n) const {
    offset = std::clamp<int64_t>(offset, 0, frames());
    n = std::clamp<int64_t>(n, 0, frames() - offset);
    // An empty range still carries a source, so callers get a usable object even when the store
    // has no file.
    if (n == 0 || !_file) return {std::make_shared<MemorySource>(std::span<const uint8_t>{}), 0, 0};
    return {_file, _data_offset + offset * _bytes_per_frame, n * _bytes_per_frame};
}

}  // namespace pellisar
