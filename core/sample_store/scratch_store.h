#pragma once
// An append-only store in an anonymous temporary file (see ScratchFile): audio that
// exists nowhere else, removed from the file system the moment it is made. Frame f
// occupies bytes [f·channels·4, (f + 1)·channels·4), channel 0 first, native-endian
// 32-bit floats; bytes are only ever added at the end.
//
// Threads. Appends and pyramid refreshes come from one thread at a time (they are
// serialised here as well); reads run from any thread without waiting on appends,
// and only ever see frames below the count published after their bytes.

#include <cstdint>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string_view>

#include "common/block.h"
#include "common/scratch_file.h"
#include "sample_store/store.h"

namespace pellisar {

class ScratchStore final : public Store {
public:
    // Creates the scratch file; raises std::system_error with the system's text when
    // the temporary folder is missing or not writable.
    explicit ScratchStore(int channels);
    ~ScratchStore() override;

    std::string_view kind() const override { return "scratch"; }
    // Bytes the file holds: frames × channels × 4.
    int64_t byte_size() const;

    // Writes `block` after the last frame and returns the frame where it begins; the
    // new frames are published only once every byte is written. Raises
    // std::runtime_error "channel count mismatch on scratch append" (nothing written),
    // "short write to the scratch store", or the system's error; a failed append leaves
    // `frames` and `byte_size` unchanged. Costs one pass over the block.
    int64_t append(ConstBlockView block);

    // Makes the pyramid cover every frame now in the store and publishes it whole
    // (readers holding the previous one keep it): built the first time, extended
    // afterwards, which reduces only the frames added since. Appending never touches
    // the published pyramid; whoever appends calls this afterwards.
    void refresh_pyramid();

    // Announces that the store is about to grow to `total` frames by appends: from now
    // on each append reduces its frames into the pyramid for that size from memory as
    // it writes them, so the refresh after the last append has nothing to read back.
    // Appends that end elsewhere only cost the refresh its usual read. A `total` not
    // above the frames held withdraws the announcement.
    void expect_frames(int64_t total);

    // Closes the descriptor once (the file's data goes with it); errors are ignored,
    // a second call does nothing. Reads after it return no frames.
    void close();

    // Positional reads of the interleaved bytes, de-interleaved into `out`.
    int64_t read_into(int64_t offset, BlockView out) const override;

private:
    ScratchFile _file;
    // Reads share it; `close` takes it alone, so a read never meets a recycled descriptor.
    mutable std::shared_mutex _descriptor_mutex;
    std::mutex _write_mutex;  // appends and refreshes, one at a time
    std::shared_ptr<PeakPyramid> _growing;  // filled by appends after expect_frames; unpublished
};

}  // namespace pellisar
