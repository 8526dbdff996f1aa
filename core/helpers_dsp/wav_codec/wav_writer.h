#pragma once
// Writing RIFF WAVE files: the audio is pulled from a read function one step at a
// time and encoded as it goes, so a file of any length is written with one step
// in memory; the file replaces its target atomically (common/atomic_file.h).

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/block.h"
#include "common/core_constants.h"
#include "helpers_dsp/wav_codec/byte_source.h"
#include "helpers_dsp/wav_codec/dither.h"
#include "helpers_dsp/wav_codec/step_pipeline.h"
#include "helpers_dsp/wav_codec/wav_chunks.h"
#include "helpers_dsp/wav_codec/wav_format.h"

namespace pellisar {

struct WriteOptions {
    std::optional<int> channels;       // default: fmt.channels
    std::optional<int> bits;           // default: fmt.bit_depth
    std::optional<bool> is_float;      // default: fmt.is_float
    std::vector<WavChunk> extra_chunks;  // carried in order; "fmt ", "fact", "data" never
    bool dither = false;               // TPDF dither for PCM below 32 bits
    DitherRng* rng = nullptr;          // dither source; null: unpredictably seeded
    // Absent: carried smpl chunks stay. Given (even empty): they are dropped and a
    // fresh smpl is written when there are loops or a root note, keeping the last
    // carried smpl's fields other than its loops, note and period.
    std::optional<std::vector<SmplLoop>> loops;
    std::optional<int64_t> root_note;  // unity note of a fresh smpl
    int64_t chunk_frames = STREAM_CHUNK_FRAMES;
    // Called as progress(frames written, total frames) after every step; may throw
    // (a cancellation) to abandon the write.
    std::function<void(int64_t, int64_t)> progress;
    // Called once the file is complete and synced, right before it replaces the target
    // (also for a file of no frames, where `progress` never runs); may throw (a
    // cancellation during the final sync) to abandon the write.
    std::function<void()> before_commit;
    // The data chunk's bytes, already in the output format (an unedited source):
    // copied as they are instead of calling the read function. Its size must be
    // frames × block align.
    std::optional<ByteRange> raw_data;
};

// The most frames of `block_align` bytes each that a data chunk's 32-bit size can
// count: a write of more fails with "{name} cannot be saved: WAV files hold at most
// 4 GiB of audio".
int64_t max_wav_data_frames(int64_t block_align);

// Which of a WAV file's 32-bit sizes a write would overflow: the bound write_wav_stream
// refuses past before it creates a file.
enum class WavSizeOverflow {
    none,
    audio,  // the data chunk: frames × block align of 4 GiB or more
    file,   // the RIFF size: the header, fmt, fact, the carried chunks, a fresh smpl and the data
};

// The overflow of write_wav_stream(…, frames, fmt, options): the very chunks and sizes
// it would write. Cost: the fmt chunk and a fresh smpl are built (a carried smpl held
// by reference is read); no other chunk is read. Raises WavError where the writer
// refuses a value of those chunks (one that does not fit its field).
WavSizeOverflow wav_size_overflow(int64_t frames, const WavFormat& fmt, const WriteOptions& options = {});

// "{rate} Hz · {bit_depth}-bit[ float] · Mono|Stereo|{n} ch".
std::string describe_format(const WavFormat& fmt);

// Writes `frames` frames from `read_fn` to `path`: fmt, fact (float output), the
// carried chunks (by-reference ones copied from their source), smpl, then data.
// Every size is checked before the file is created (WavError for widths the
// encoders lack, values beyond 32-bit fields, data or a file of 4 GiB or more: the
// bound of wav_size_overflow). Any later
// failure (read function, progress, disk, sync, rename) removes the temporary
// file, leaves the target untouched and passes the error on unchanged.
// The audio goes through run_step_pipeline: steps of chunk_frames frames, read and
// encoded on worker threads while the writer writes the ones before.
// Memory: five steps of encoded bytes, the blocks `read_fn` returns for up to five
// steps, plus the in-memory chunks.
void write_wav_stream(const std::filesystem::path& path, const FrameReader& read_fn, int64_t frames,
                      const WavFormat& fmt, const WriteOptions& options = {});

// The same from a source that fills each part of a step on the worker that encodes it
// (see FrameFiller): no block per step, the reading spread over the workers too.
// Memory: five steps of encoded bytes and one part of floats per worker.
void write_wav_stream_filled(const std::filesystem::path& path, const FrameFiller& fill_fn, int64_t frames,
                             const WavFormat& fmt, const WriteOptions& options = {});

}  // namespace pellisar
