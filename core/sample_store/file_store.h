#pragma once
// The data chunk of a WAV file, read through a read-only descriptor and decoded to
// 32-bit float only for the frames a caller asks for; the file is never read whole.
// Every read copies its bytes with positional reads of that descriptor, which holds
// the file's data for the store's whole life, also after the path is replaced by a
// save or removed. It cannot hold a file that another program cuts short or rewrites
// in place while it is open: reads see the file as it is then. A cut gives the frames
// still there (the rest reads as missing, never as a fault) and the store says so
// once; its overview then shows silence past the cut, as every read there does. Bytes
// written in place are seen by the file's times, when a pass that needs the audio as
// opened asks (require_unchanged_on_disk): the blocks it read are then compared with
// the checksums the overview scan took of the file (FileSource::ChecksumPass), so a
// file whose times alone moved goes on, and one that holds other bytes is refused.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string_view>

#include "common/log_fn.h"
#include "helpers_dsp/wav_codec/byte_source.h"
#include "helpers_dsp/wav_codec/wav_format.h"
#include "sample_store/store.h"

namespace pellisar {

class FileStore final : public Store {
public:
    // Views `frames` × bytes-per-frame bytes from byte `data_offset` of the open `file`,
    // the very descriptor the chunk scan read (open_wav_file), so that a file saved over
    // the path between the scan and the store is never mixed with the one scanned; costs
    // nothing more than holding it, no sample is read. `container_bytes` is the scan's
    // sample container when wider than the sample (0: packed). A store of 0 frames holds
    // no descriptor. A file that held fewer bytes than that when opened gives a store of
    // the whole frames it held. Raises WavError "Unsupported bit depth for mapping:
    // {bits}" for a width other than PCM 8/16/24/32 or float 32/64, and
    // std::invalid_argument for a negative range or no file. `log` hears, once, that the
    // file was cut short since (WARN "{file name} changed on disk: …"), from whichever
    // thread found it.
    FileStore(std::shared_ptr<const FileSource> file, WavFormat fmt, int64_t data_offset, int64_t frames,
              int container_bytes = 0, LogFn log = {});
    // The same over the file at `path`, opened here (only when `frames` > 0), for a store
    // made without a scan. A scanned file's store takes the scan's descriptor instead:
    // a second open finds whatever file the path names by then. Also raises
    // std::system_error with the system's text when the file cannot be opened, and
    // NotRegularFileError (regular_file.h) for anything but a regular file.
    FileStore(const std::filesystem::path& path, WavFormat fmt, int64_t data_offset, int64_t frames,
              int container_bytes = 0, LogFn log = {});

    std::string_view kind() const override { return "file"; }
    const std::filesystem::path& path() const { return _path; }
    const WavFormat& fmt() const { return _fmt; }
    int64_t data_offset() const { return _data_offset; }
    // Whether the file holds the samples packed at `fmt`'s width, so its bytes are
    // what an encoder of that format writes.
    bool packed() const { return _container_bytes == 0; }

    // Decodes into `out` from positional reads of the file in pieces of
    // FILE_STORE_READ_PIECE_BYTES (one read for a small window; nothing stays
    // resident). Returns fewer frames than asked when the file was cut short since it
    // was opened.
    int64_t read_into(int64_t offset, BlockView out) const override;

    // Raises SourceChangedError with the file's changed_message (byte_source.h) when the
    // bytes of frames [offset, offset + n) are not those the file held when opened (see
    // FileSource::compare_as_opened). Nothing for a store of 0 frames, or for a file cut
    // short before their end (its reads report that). Cost: one fstat; once the file's
    // times moved, a read of the frames' blocks not compared since.
    void require_unchanged_on_disk(int64_t offset, int64_t n) const override;

    // Creates and publishes the empty pyramid the first time (levels allocated for this
    // store, nothing covered; complete at once for 0 frames) and returns it; later calls
    // return the same pyramid. Thread-safe.
    std::shared_ptr<const PeakPyramid> allocate_pyramid() const;

    // The encoded bytes of frames [offset, offset + n) in the file as it was opened,
    // for copying them unchanged; clamped to the store. The range shares the store's
    // descriptor.
    ByteRange data_bytes(int64_t offset, int64_t n) const;

    // Allocates the pyramid if needed and fills it from its coverage to the end (see
    // PeakPyramid::scan): true when complete, false when `token` stopped it; a later call
    // resumes. Concurrent calls run one after the other. A file found cut short meanwhile
    // ends with the silenced pyramid published (see `silence_lost_overview`). Every byte
    // it reads goes to the file's checksums too, and once complete it reads the rest of
    // the file for them (the chunks around the audio).
    bool scan_pyramid(const CancelToken* token = nullptr, const ScanProgress& progress = {}) const override;

private:
    struct Opened {
        std::shared_ptr<const FileSource> file;  // none when 0 frames were asked for
        int64_t frames;  // the whole frames the file holds, at most those asked for
    };
    static void check_layout(const WavFormat& fmt, int64_t data_offset, int64_t frames);
    static Opened held_data(std::shared_ptr<const FileSource> file, const WavFormat& fmt, int64_t data_offset,
                            int64_t frames, int container_bytes);
    static Opened open_data(const std::filesystem::path& path, const WavFormat& fmt, int64_t data_offset,
                            int64_t frames, int container_bytes);
    FileStore(Opened opened, const std::filesystem::path& path, const WavFormat& fmt, int64_t data_offset,
              int container_bytes, LogFn log);
    class ScanReads;
    std::shared_ptr<PeakPyramid> pyramid_for_scan() const;
    // read_into, every byte read also given to `checksums` when there is one.
    int64_t read_frames(int64_t offset, BlockView out, FileSource::ChecksumPass* checksums) const;
    // Decodes the whole frames of up to `n` frames from byte `byte_offset` of the data
    // into `out`; returns the bytes the file gave (fewer once it ends).
    int64_t read_through_file(int64_t byte_offset, int64_t n, BlockView out,
                              FileSource::ChecksumPass* checksums) const;
    // The whole frames the file holds now, at most `offset`.
    int64_t frames_held_before(int64_t offset) const;
    // Logs, once, that the file holds only `held` frames, and has the overview show it.
    void note_cut_short(int64_t held) const;
    // Once the file was found cut and the pyramid is complete, publishes, once, a
    // pyramid that shows silence past the cut in place of the audio that was there.
    void silence_lost_overview() const;

    std::filesystem::path _path;
    WavFormat _fmt;
    int64_t _data_offset;
    int _container_bytes;
    int64_t _bytes_per_frame;
    std::shared_ptr<const FileSource> _file;  // none when made for 0 frames
    LogFn _log;
    mutable std::atomic<bool> _cut_short_noted{false};
    mutable std::atomic<int64_t> _held_after_cut{-1};  // frames held when the cut was noted
    mutable std::mutex _pyramid_mutex;  // guards the creation and replacement of `_scanned`
    mutable bool _overview_silenced = false;  // guarded by `_pyramid_mutex`
    mutable std::mutex _scan_mutex;     // one scan at a time
    // The scan's pass over the file for its checksums, guarded by `_scan_mutex`; ended
    // once the scan is complete.
    mutable std::unique_ptr<FileSource::ChecksumPass> _checksums;
    mutable bool _checksums_done = false;
    mutable std::shared_ptr<PeakPyramid> _scanned;
};

}  // namespace pellisar
