#pragma once
// Saving a document into a WAV file in its own format: its extra chunks, the cue,
// adtl and smpl chunks among them byte for byte while the markers, loops and root
// note are as opened; else fresh cue/adtl chunks from its markers (the source's other
// records about the markers still present kept under their new ids) and a fresh smpl
// from its loops (inclusive ends) and root note that keeps the source smpl's other
// fields; and TPDF dither for edited integer
// PCM below 32 bits unless that version was already quantised by a conversion. The
// audio is read part by part on the writer's worker threads, a few steps ahead of the
// write (write_wav_stream_filled), so memory is a few steps whatever the length; a read
// that gets fewer frames than it asked for fails the save, and so does a source file
// that holds other bytes than it did when opened (SourceChangedError, file_reads.h),
// found before anything is written or, for a rewrite while it ran, before the new file
// replaces the target; a source whose times alone moved is saved as opened, once the
// blocks read were compared with their checksums. Runs on the job thread:
// reads the document only (take no edits meanwhile); the caller sets the path and
// marks the document saved on the GUI thread afterwards.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>

#include "common/core_constants.h"
#include "helpers_dsp/wav_codec/dither.h"
#include "helpers_dsp/wav_codec/wav_writer.h"
#include "nodes/wave_document.h"
#include "sample_store/file_reads.h"
#include "common/cancel_token.h"

namespace pellisar {

struct SaveOptions {
    // Checked before every part is read, after every chunk is written and once more right
    // before the file replaces its target, so a cancel during the final sync lands
    // nothing; raises Cancelled("Save").
    const CancelToken* token = nullptr;
    // Called with the fraction written after every chunk.
    std::function<void(double fraction)> progress = {};
    DitherRng* rng = nullptr;  // dither source; null: unpredictably seeded
    // Absent: save_needs_dither. The editor decides on the GUI thread, where it also
    // reports what was written.
    std::optional<bool> dither = std::nullopt;
    int64_t chunk_frames = STREAM_CHUNK_FRAMES;
};

// Whether a save of `doc` now dithers: its version is above 0, its format is integer
// PCM below 32 bits, and that version is not marked as already quantised.
bool save_needs_dither(const WaveDocument& doc);

// The chunks a save carries: the extra chunks as they are while the markers are as
// opened; else the extra chunks without "cue " and any LIST/adtl (in any letter
// case), then build_cue_chunks of the markers with the file's other adtl records
// about markers still present under their new ids (records_for_markers).
std::vector<WavChunk> save_chunks(const WaveDocument& doc);

// The encoded bytes of the content when it is one plain (unity gain, no offset, not
// reversed) stretch of a source file whose format encodes back to the same bytes in
// `out`: saving then copies them instead of decoding and encoding. Absent otherwise.
std::optional<ByteRange> unchanged_source_bytes(const SegmentList& content, const WavFormat& out);

// Which of a WAV file's 32-bit sizes a save of `doc` now would overflow: the writer's
// own bound (wav_size_overflow) over the format, chunks and loops save_document
// writes. Cost: save_chunks (a copy of the in-memory chunks); no audio is read.
// Raises WavError where the writer refuses the format's or the loops' values.
WavSizeOverflow save_size_overflow(const WaveDocument& doc);

// What a save of `doc` now reads of files: the audio its content views in file stores
// and the chunks it carries by reference, for checking them before the save
// (check_reads_as_opened). Cost: one step per segment and chunk; nothing is read.
FileReads save_reads(const WaveDocument& doc);

// Writes `doc` to `path` atomically (common/atomic_file.h; a symbolic link is followed
// and stays a link); any failure, a cancellation included, leaves no file behind and
// the target untouched.
void save_document(const WaveDocument& doc, const std::filesystem::path& path, const SaveOptions& options = {});

}  // namespace pellisar
