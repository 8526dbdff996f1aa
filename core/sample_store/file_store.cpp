#include "sample_store/file_store.h"

#include <sys/stat.h>

#include <algorithm>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/core_constants.h"
#include "helpers_dsp/wav_codec/pcm_decode.h"
#include "sample_store/peak_pyramid.h"

namespace pellisar {

FileStore::Mapped FileStore::map_data(const std::filesystem::path& path, const WavFormat& fmt,
                                      int64_t data_offset, int64_t frames, int container_bytes) {
    if (!decodable_width(fmt.bit_depth, fmt.is_float))
        throw WavError("Unsupported bit depth for mapping: " + std::to_string(fmt.bit_depth));
    if (fmt.channels < 1) throw WavError("Unsupported channel count for mapping: " + std::to_string(fmt.channels));
    if (data_offset < 0 || frames < 0) throw std::invalid_argument("negative data chunk range");
    if (frames == 0) return {MappedFile(), 0};

    const int64_t bpf = bytes_per_frame(fmt, container_bytes);
    const int64_t room = std::numeric_limits<int64_t>::max() - data_offset;
    // A declared size beyond any file is cut to the file's size by the mapping anyway.
    const int64_t length = frames > room / bpf ? room / bpf * bpf : frames * bpf;
    MappedFile map(path, data_offset, length);
    const int64_t held = map.size() / bpf;
    return {std::move(map), held};
}

FileStore::FileStore(std::filesystem::path path, WavFormat fmt, int64_t data_offset, int64_t frames,
                     int container_bytes, LogFn log)
    : FileStore(map_data(path, fmt, data_offset, frames, container_bytes), path, fmt, data_offset, container_bytes,
                std::move(log)) {}

FileStore::FileStore(Mapped mapped, const std::filesystem::path& path, const WavFormat& fmt, int64_t data_offset,
                     int container_bytes, LogFn log)
    : Store(fmt.channels, mapped.frames),
      _path(path),
      _fmt(fmt),
      _data_offset(data_offset),
      _container_bytes(container_bytes > fmt.bit_depth / 8 ? container_bytes : 0),
      _bytes_per_frame(bytes_per_frame(fmt, _container_bytes)),
      _map(std::move(mapped.map)),
      _log(std::move(log)) {}

bool FileStore::file_holds(int64_t end) const {
    // One fstat of the open descriptor: far below the decode of a small window, and the
    // long passes (scans, saves) never come here.
    struct stat st {};
    return ::fstat(_map.fd(), &st) == 0 && static_cast<int64_t>(st.st_size) >= _map.file_offset() + end;
}

void FileStore::note_cut_short() const {
    if (_cut_short_noted.exchange(true)) return;
    struct stat st {};
    const int64_t size = ::fstat(_map.fd(), &st) == 0 ? static_cast<int64_t>(st.st_size) : 0;
    const int64_t held = std::clamp<int64_t>((size - _map.file_offset()) / _bytes_per_frame, 0, frames());
    log_if(_log,
           _path.filename().string() + " changed on disk: it holds " + std::to_string(held) + " of the " +
               std::to_string(frames()) +
               " frames it had when opened. The missing audio reads as silence and cannot be saved.",
           "WARN");
}

int64_t FileStore::read_into(int64_t offset, BlockView out) const {
    const int64_t total = frames();
    offset = std::clamp<int64_t>(offset, 0, total);
    const int64_t n = std::min(out.frames, total - offset);
    if (n <= 0) return 0;
    const int64_t byte_offset = offset * _bytes_per_frame;
    if (n * _bytes_per_frame < FILE_STORE_PREAD_BYTES && file_holds(byte_offset + n * _bytes_per_frame)) {
        decode_to_planar(_map.data() + byte_offset, n, _fmt.channels, _fmt.bit_depth, _fmt.is_float, out,
                         _container_bytes);
        return n;
    }
    const int64_t done = read_through_file(byte_offset, n, out);
    if (done < n) note_cut_short();
    return done;
}

int64_t FileStore::read_through_file(int64_t byte_offset, int64_t n, BlockView out) const {
    // Copying through the kernel beats touching file pages through the mapping on long
    // passes (no page faults, no page-table walks over scattered pages) and leaves no
    // mapped page resident, so a scan of a file of any size keeps memory flat.
    thread_local std::vector<uint8_t> buffer;
    const int64_t piece = std::max<int64_t>(1, FILE_STORE_READ_PIECE_BYTES / _bytes_per_frame);
    buffer.resize(static_cast<size_t>(std::min(piece, n) * _bytes_per_frame));
    int64_t done = 0;
    while (done < n) {
        const int64_t want = std::min(piece, n - done);
        const int64_t got = _map.read(byte_offset + done * _bytes_per_frame, buffer.data(), want * _bytes_per_frame);
        const int64_t whole = got / _bytes_per_frame;
        decode_to_planar(buffer.data(), whole, _fmt.channels, _fmt.bit_depth, _fmt.is_float, out.sub(done, whole),
                         _container_bytes);
        done += whole;
        if (whole < want) break;  // the file was cut short after it was opened
    }
    return done;
}

void FileStore::release_frames(int64_t offset, int64_t n) const {
    if (offset < 0 || n <= 0) return;
    _map.release(offset * _bytes_per_frame, n * _bytes_per_frame);
}

std::shared_ptr<PeakPyramid> FileStore::pyramid_for_scan() const {
    std::scoped_lock lock(_pyramid_mutex);
    if (!_scanned) {
        _scanned = PeakPyramid::allocate(*this);
        publish_pyramid(_scanned);
    }
    return _scanned;
}

std::shared_ptr<const PeakPyramid> FileStore::allocate_pyramid() const { return pyramid_for_scan(); }

bool FileStore::scan_pyramid(const CancelToken* token, const ScanProgress& progress) const {
    std::scoped_lock lock(_scan_mutex);
    return pyramid_for_scan()->scan(*this, token, progress);
}

ByteRange FileStore::data_bytes(int64_t offset, int64_t n) const {
    offset = std::clamp<int64_t>(offset, 0, frames());
    n = std::clamp<int64_t>(n, 0, frames() - offset);
    if (n == 0 || _map.fd() < 0) return {std::make_shared<MemorySource>(std::span<const uint8_t>{}), 0, 0};
    return {FileSource::duplicate(_map.fd(), _path), _map.file_offset() + offset * _bytes_per_frame,
            n * _bytes_per_frame};
}

}  // namespace pellisar
