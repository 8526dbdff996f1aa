#pragma once
// The metadata chunks of a RIFF WAVE file as plain records, their payload parsers
// and builders, and the conversion between the smpl chunk's inclusive loop ends
// and the document's half-open loop ranges.
//
// The `_parse_*` functions are the codec's own (used by the scanner, the tests and
// the fuzzer); each takes one chunk payload, never reads past it and never fails
// on truncation except where stated.

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "helpers_dsp/wav_codec/byte_source.h"
#include "helpers_dsp/wav_codec/chunk_layout.h"
#include "helpers_dsp/wav_codec/wav_format.h"

namespace pellisar {

// A loop as the smpl chunk stores it: `end` is the last frame played.
struct SmplLoop {
    int64_t start = 0;
    int64_t end = 0;
    bool operator==(const SmplLoop&) const = default;
};

// A loop as the document keeps it: frames [start, end).
struct LoopRange {
    int64_t start = 0;
    int64_t end = 0;
    bool operator==(const LoopRange&) const = default;
};

// A cue point of the file with the label its adtl list gives it (empty if none).
struct CuePoint {
    uint32_t id = 0;
    int64_t frame = 0;
    std::string label;
    bool operator==(const CuePoint&) const = default;
};

// A document marker: a frame and a name that may be empty.
//
// `source_cue` is the id of the file's cue point the marker was read from (absent for
// a marker made in the editor). It travels with the marker through every edit, undo
// and redo, so a save can hand the file's other records about that cue point (region
// lengths, notes) to the marker under its new id. It is bookkeeping, not part of the
// marker's value: two markers are equal when their frames and names are.
struct Marker {
    int64_t frame = 0;
    std::string name;
    std::optional<uint32_t> source_cue = std::nullopt;
    bool operator==(const Marker& other) const { return frame == other.frame && name == other.name; }
};

// One LIST/INFO text field, keyed by its four-character identifier.
struct InfoField {
    std::string key;
    std::string value;
    bool operator==(const InfoField&) const = default;
};

// A chunk other than fmt and data: its identifier and its payload (without the
// pad byte). Small payloads are held in `bytes`; a large one is left in its
// source file and `ref` says where, so carrying it costs no memory.
struct WavChunk {
    std::string id;  // the 4 raw identifier bytes
    std::vector<uint8_t> bytes;
    std::optional<ByteRange> ref;

    WavChunk() = default;
    WavChunk(std::string _id, std::vector<uint8_t> _bytes) : id(std::move(_id)), bytes(std::move(_bytes)) {}
    static WavChunk by_reference(std::string id, ByteRange range);

    int64_t size() const { return ref ? ref->size : static_cast<int64_t>(bytes.size()); }
    // The payload in memory; for a referenced chunk this reads it whole.
    std::vector<uint8_t> load() const;
    // The first min(n, size) payload bytes as text (a LIST chunk's type is head(4)).
    std::string head(size_t n) const;
};

// One sub-chunk of a LIST/adtl list as stored: its identifier and body. The body of
// every record kind the format defines (labl, note, ltxt, file) begins with the 32-bit
// id of the cue point it describes.
struct AdtlRecord {
    std::string id;
    std::vector<uint8_t> body;
    bool operator==(const AdtlRecord&) const = default;
};

struct SmplInfo {
    std::vector<SmplLoop> loops;
    std::optional<int64_t> root_note;
};

struct FmtLayout {
    WavFormat fmt;
    int container_bytes = 0;  // per sample in the data chunk when wider than the sample; 0 = packed
};

// fmt payload → format and sample layout. Raises WavError "Malformed fmt chunk",
// "Malformed WAVE_FORMAT_EXTENSIBLE fmt chunk", "Unsupported WAV encoding (format tag
// 0x....); only PCM and float are supported", "WAV declares zero channels", "WAV
// declares a zero sample rate", and "Malformed fmt chunk: {channels} channels of
// {bits}-bit samples make frames of {n} bytes, more than the 65535 its block align can
// state" for a frame no block align field can hold. A block align too small to hold a
// frame is otherwise ignored and the frames are read packed. One larger than a packed
// frame is taken as integer PCM of 16 bits or more in containers of block align ÷
// channels bytes, the sample in each container's most significant bytes (as libsndfile
// reads 24-bit samples in 4-byte containers); any other larger block align is refused,
// so a frame stride is never guessed.
FmtLayout _parse_fmt_layout(std::span<const uint8_t> payload);
// The format alone of _parse_fmt_layout.
WavFormat _parse_fmt(std::span<const uint8_t> payload);
// smpl payload → loops in record order (as stored) and the unity note; nothing
// from a payload shorter than its 36-byte header.
SmplInfo _parse_smpl(std::span<const uint8_t> payload);
// cue payload → (id, sample offset) per whole cue point, labels empty.
std::vector<CuePoint> _parse_cue(std::span<const uint8_t> payload);
// LIST payload of type adtl → label text by cue id (later labl wins).
std::map<uint32_t, std::string> _parse_adtl_labels(std::span<const uint8_t> payload);
// LIST payload whose type is "adtl" in any letter case → every sub-chunk in order,
// of any kind, each body cut short where the payload ends.
std::vector<AdtlRecord> _parse_adtl_records(std::span<const uint8_t> payload);
// LIST payload of type INFO → fields in first-seen order (a later value wins).
std::vector<InfoField> _parse_list_info(std::span<const uint8_t> payload);

// Merges `fields` into `into`: a key seen again takes the new value in place.
void merge_info_fields(std::vector<InfoField>& into, const std::vector<InfoField>& fields);

// Text of `bytes` decoded as UTF-8, each invalid sequence replaced by U+FFFD.
std::string utf8_with_replacement(std::span<const uint8_t> bytes);

// fmt payload of 16 (PCM), 18 (float) or 40 (extensible) bytes; extensible when
// `fmt.extensible` or channels > 2. Rate, mask and extensible flag come from
// `fmt`. Raises WavError when a value does not fit its field.
std::vector<uint8_t> _fmt_chunk(const WavFormat& fmt, int bits, bool is_float, int channels);

// smpl payload of 36 + 24 × loops bytes: unity note `root_note` or
// SMPL_UNITY_NOTE_DEFAULT, forward endless loops, the sample period of
// `sample_rate`. With a `source` smpl payload of at least its 36-byte header, its
// manufacturer, product, pitch fraction, SMPTE fields and the sampler-specific data
// after its loops (cut short where the payload ends) are kept: only the loop list,
// the note and the period are new. Raises WavError when a loop position or the note
// does not fit 32 bits.
std::vector<uint8_t> build_smpl_chunk(const std::vector<SmplLoop>& loops_inclusive, int64_t sample_rate,
                                      std::optional<int64_t> root_note = std::nullopt,
                                      std::span<const uint8_t> source = {});

// A "cue " chunk when there are markers (ids 1, 2, ... by list position) and, when
// any name is non-empty or `records` are given, a "LIST" adtl chunk with one labl per
// named marker followed by `records` as they are (their ids already the written ones).
// Nothing for neither. Raises WavError when a frame does not fit 32 bits.
std::vector<WavChunk> build_cue_chunks(const std::vector<Marker>& markers, const std::vector<AdtlRecord>& records = {});

// smpl loops → document ranges: [max(0, start), min(frames, end + 1)), keeping
// only ranges of at least WF_MIN_LOOP_FRAMES frames.
std::vector<LoopRange> loops_to_half_open(const std::vector<SmplLoop>& raw_loops, int64_t frames);
// Document ranges → smpl loops (end − 1 as the last frame); empty ranges dropped.
std::vector<SmplLoop> loops_to_inclusive(const std::vector<LoopRange>& half_open_loops);

}  // namespace pellisar
