#pragma once
// The RIFF chunk report: every chunk of a WAV file on disk as a tree of rows, with
// every irregularity it meets (a wrong declared size, a chunk running past the end,
// stray bytes after the last chunk, a data size never written) as a warn or error row.
// The chunks are the codec's walk (chunk_walk.h), so the report lists what the reader
// reads: a data chunk whose size was never written (0 or WAV_DATA_SIZE_UNKNOWN)
// shows the rest of the file as its audio with a "⚠ Size unknown" row, and nothing
// after it; an odd-sized chunk whose pad byte its writer left out gets a
// "⚠ Pad byte missing" row, and the chunks after it are listed where they stand.

#include <filesystem>
#include <string>
#include <string_view>

#include "helpers_dsp/wav_codec/byte_source.h"

#include "riff_reader/report/riff_node.h"
#include "riff_reader/report/riff_report_constants.h"

namespace pellisar::riff {

// The report of the file at `path` in one of MODES ("Readable" decodes the chunks it
// knows; the raw modes show each chunk's first bytes, "HEX Raw" as hex and any other
// as ASCII). Never fails: every failure becomes a row. Reads each chunk's header and
// at most RIFF_READ_CAP_BYTES (Readable) or RIFF_RAW_CAP_BYTES (raw) of its body,
// never a byte of the data chunk; at most RIFF_MAX_ROWS rows.
Node parse_riff(const std::filesystem::path& path, std::string_view mode = MODE_READABLE);

// The same report of any byte source (an in-memory image for the fuzzer); `name`
// stands for the file in messages.
Node parse_riff_source(const ByteSource& source, const std::string& name, std::string_view mode = MODE_READABLE);

}  // namespace pellisar::riff
