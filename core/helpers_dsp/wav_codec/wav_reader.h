#pragma once
// Reading RIFF WAVE files: a chunk scan that learns everything except the samples
// (it seeks over the data chunk, so its cost does not grow with the audio), and an
// eager decoder for short files (impulse responses).
//
// The scan is tolerant of what real files hold: the RIFF size is ignored, chunk
// sizes are clamped to the bytes present, a data size of 0 is recovered from the
// file's length, a data size of WAV_DATA_SIZE_UNKNOWN stands for the rest of the
// file however long, and unknown chunks travel unchanged. Either of the last two
// ends the walk (the chunk walk's own rule, chunk_walk.h): nothing after such a data
// chunk is taken as a chunk. A chunk cut short by the end of the file is carried with
// the bytes present when its id is a plain one (carried_by_scan); bytes that only read
// as a header under another id are neither parsed nor carried. A pad byte that a
// writer left out after an odd chunk is noticed by the walk as well, so the chunk after
// it is found where it stands (and a save writes that pad byte). A chunk larger than
// WAV_CHUNK_MEMORY_CAP (or beyond WAV_CHUNKS_MEMORY_TOTAL in all) is carried by
// reference to the scan's open source instead of being kept in memory; the smpl, cue
// and LIST parsers still read it whole, up to WAV_METADATA_PARSE_CAP.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/block.h"
#include "helpers_dsp/wav_codec/byte_source.h"
#include "helpers_dsp/wav_codec/chunk_layout.h"
#include "helpers_dsp/wav_codec/chunk_walk.h"
#include "helpers_dsp/wav_codec/wav_chunks.h"
#include "helpers_dsp/wav_codec/wav_format.h"

namespace pellisar {

struct WavScan {
    WavFormat fmt;                        // from the last fmt chunk
    int container_bytes = 0;              // per sample when wider than the sample (see FmtLayout); 0 = packed
    int64_t data_offset = -1;             // file position of the last data chunk's payload
    int64_t frames = 0;                   // whole frames in that payload
    std::vector<SmplLoop> loops;          // as stored: inclusive ends, nothing clamped
    std::vector<CuePoint> cues;           // cue order, labels from any adtl list
    std::optional<int64_t> root_note;     // smpl unity note as stored
    std::vector<InfoField> info;          // LIST/INFO fields, first-seen order
    std::vector<WavChunk> extra_chunks;   // every chunk but fmt and data, in file order
    bool recovered_data_size = false;     // data size 0 replaced by the bytes left
    int64_t uncarried_tail_bytes = 0;     // bytes at the end read as no chunk (see carried_by_scan), header included
    int64_t data_size = 0;                // bytes of the data payload after clamping/recovery
    int64_t declared_data_size = 0;       // bytes the data chunk's header declares
    std::shared_ptr<const ByteSource> source;  // the open file the scan read; references point into it
};

struct WavData {
    Block samples;  // one row per channel
    WavFormat fmt;
};

// Whether an id reads as one a writer gives a chunk: four ASCII letters, digits,
// underscores or spaces, not beginning with a space ("LIST", "cue ", "_PMX"). Bytes of
// audio read as a header seldom do.
bool plain_chunk_id(std::string_view id);

// Whether a scan carries `chunk`, one the walk visited: every chunk but fmt and data
// that lies whole in the file; and one cut short by the end of the file (its size
// clamped to the bytes present) when its id is plain, with those bytes, which a save
// writes under their true size. The rest of such a cut chunk, whose id no writer gives
// a chunk, is most often audio read as a header: nothing of it is carried.
bool carried_by_scan(const RiffChunk& chunk);

// Opens the file at `path` as scan_wav does: the descriptor a scan reads, for a caller
// that goes on reading the very file it scanned (scan_wav_source, then a store over its
// data chunk) whatever is saved over the path meanwhile. Raises WavError "Cannot open
// {name}: {error}" and NotRegularFileError (regular_file.h). Cost: a stat, an open and
// an fstat.
std::shared_ptr<const FileSource> open_wav_file(const std::filesystem::path& path);

// Scans the file at `path` (open_wav_file, then scan_wav_source). Raises WavError with the texts of the codec ("Cannot
// open {name}: {error}", "{name} is not a RIFF/WAVE file", the fmt errors,
// "{name}: no fmt chunk", "{name}: no data chunk", "{name} has more than N chunks",
// "{name}: its "{id}" chunk of N bytes is too large to read (...)" for a parsed
// chunk beyond WAV_METADATA_PARSE_CAP);
// an I/O failure after opening surfaces as std::system_error. Cost: two small reads
// per chunk plus the in-memory chunks' bytes.
WavScan scan_wav(const std::filesystem::path& path);

// scan_wav, then the whole data chunk decoded into a planar block. Also raises
// "Unsupported PCM bit depth: {bits}" / "Unsupported float bit depth: {bits}".
// Memory: the whole audio as float.
WavData read_wav(const std::filesystem::path& path);

// The same over any byte source (an in-memory image for the fuzzer and tests);
// `name` stands for the file name in messages.
WavScan scan_wav_source(std::shared_ptr<const ByteSource> source, const std::string& name);
WavData read_wav_source(std::shared_ptr<const ByteSource> source, const std::string& name);

// Interleaved floats of `raw` sample bytes (a trailing partial sample is ignored).
// Raises WavError for widths the decoders cannot read.
std::vector<float> _decode_pcm(std::span<const uint8_t> raw, int bits, bool is_float);

}  // namespace pellisar
