#pragma once
// The data chunk of a WAV file, memory-mapped read-only and decoded to 32-bit float
// only for the frames a caller asks for; the file is never read whole. The mapping
// and the descriptor it keeps hold the file's data for the store's whole life, also
// after the path is replaced by a save or removed. (A file cut short in place by
// another program while open is not covered: a small read of a vanished page through
// the mapping would fault.)

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string_view>

#include "common/mapped_file.h"
#include "helpers_dsp/wav_codec/byte_source.h"
#include "helpers_dsp/wav_codec/wav_format.h"
#include "sample_store/store.h"

namespace pellisar {

class FileStore final : public Store {
public:
    // Maps `frames` × bytes-per-frame bytes from byte `data_offset` of `path`; costs
    // one mmap, no sample is read. `container_bytes` is the scan's sample container
    // when wider than the sample (0: packed). A store of 0 frames maps nothing. A file that holds
    // fewer bytes than that gives a store of the whole frames it holds. Raises WavError
    // "Unsupported bit depth for mapping: {bits}" for a width other than PCM 8/16/24/32
    // or float 32/64, and std::system_error with the system's text when the file cannot
    // be opened or mapped.
    FileStore(std::filesystem::path path, WavFormat fmt, int64_t data_offset, int64_t frames,
              int container_bytes = 0);

    std::string_view kind() const override { return "file"; }
    const std::filesystem::path& path() const { return _path; }
    const WavFormat& fmt() const { return _fmt; }
    int64_t data_offset() const { return _data_offset; }
    // Whether the file holds the samples packed at `fmt`'s width, so its bytes are
    // what an encoder of that format writes.
    bool packed() const { return _container_bytes == 0; }

    // Decodes into `out`: a small window straight from the mapping, a window of
    // FILE_STORE_PREAD_BYTES or more through positional reads of the same file in
    // pieces of FILE_STORE_READ_PIECE_BYTES (faster, and nothing stays resident).
    int64_t read_into(int64_t offset, BlockView out) const override;
    // Drops the mapped pages of the range that small reads left resident.
    void release_frames(int64_t offset, int64_t n) const override;

    // Creates and publishes the empty pyramid the first time (levels allocated for this
    // store, nothing covered; complete at once for 0 frames) and returns it; later calls
    // return the same pyramid. Thread-safe.
    std::shared_ptr<const PeakPyramid> allocate_pyramid() const;

    // The encoded bytes of frames [offset, offset + n) in the file as it was opened,
    // for copying them unchanged; clamped to the store. Costs one descriptor duplicate.
    ByteRange data_bytes(int64_t offset, int64_t n) const;

    // Allocates the pyramid if needed and fills it from its coverage to the end (see
    // PeakPyramid::scan): true when complete, false when `token` stopped it; a later call
    // resumes. Concurrent calls run one after the other.
    bool scan_pyramid(const CancelToken* token = nullptr, const ScanProgress& progress = {}) const override;

private:
    struct Mapped {
        MappedFile map;
        int64_t frames;
    };
    static Mapped map_data(const std::filesystem::path& path, const WavFormat& fmt, int64_t data_offset,
                           int64_t frames, int container_bytes);
    FileStore(Mapped mapped, const std::filesystem::path& path, const WavFormat& fmt, int64_t data_offset,
              int container_bytes);
    std::shared_ptr<PeakPyramid> pyramid_for_scan() const;

    std::filesystem::path _path;
    WavFormat _fmt;
    int64_t _data_offset;
    int _container_bytes;
    int64_t _bytes_per_frame;
    MappedFile _map;
    mutable std::mutex _pyramid_mutex;  // guards the creation of `_scanned`
    mutable std::mutex _scan_mutex;     // one scan at a time
    mutable std::shared_ptr<PeakPyramid> _scanned;
};

}  // namespace pellisar
