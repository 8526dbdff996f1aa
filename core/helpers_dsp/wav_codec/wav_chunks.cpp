/*
 * Decodes fmt, smpl, cue and LIST payloads into records and encodes records back into payloads,
 * with each function working only on its arguments. The readers check a minimum size, then take
 * fields at fixed offsets; the three list readers share one sub-chunk walk and differ in the
 * visitor they pass to it. The builders check a value's range before narrowing it to its 16- or
 * 32-bit field, and throw WavError instead of writing a truncated number. Loop ends stay inclusive
 * in the smpl reader and builder, so callers convert them with the two functions at the end.
 */
#include "helpers_dsp/wav_codec/wav_chunks.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <limits>

#include "common/ascii_text.h"
#include "common/core_constants.h"
#include "common/utf8_text.h"
#include "helpers_dsp/wav_codec/byte_cursor.h"
#include "helpers_dsp/wav_codec/byte_writer.h"
#include "helpers_dsp/wav_codec/chunk_walk.h"

namespace pellisar {
namespace {

constexpr uint32_t U32_MAX = std::numeric_limits<uint32_t>::max();
constexpr uint32_t U16_MAX = std::numeric_limits<uint16_t>::max();

// Negative values are refused too, so a cast to uint32_t after this test keeps the value
// unchanged.
bool fits_u32(int64_t v) { return v >= 0 && v <= static_cast<int64_t>(U32_MAX); }

constexpr uint32_t REPLACEMENT = 0xFFFD;

// The bytes before the first NUL.
std::span<const uint8_t> until_nul(std::span<const uint8_t> bytes) {
    for (size_t i = 0; i < bytes.size(); ++i)
        if (bytes[i] == 0) return bytes.first(i);
    return bytes;
}

// Also takes in the separators 0x1C to 0x1F, which std::isspace does not count as space in the C
// locale. The bytes of a multi-byte UTF-8 character match neither range, whether char is signed or
// not.
bool is_ascii_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r') || (c >= '\x1c' && c <= '\x1f'); }

// Makes the identifier valid UTF-8 and trims it, so "IAR " becomes "IAR". Each byte of 0x80 or
// more turns into U+FFFD, which takes three bytes, so a key can be longer than four bytes; an
// identifier of four spaces gives an empty key.
std::string info_key(std::string_view id) {
    std::string key;
    for (char c : id) {
        if (static_cast<unsigned char>(c) < 0x80) key += c;
        else append_utf8(key, REPLACEMENT);
    }
    size_t b = 0, e = key.size();
    while (b < e && is_ascii_space(key[b])) ++b;
    while (e > b && is_ascii_space(key[e - 1])) --e;
    return key.substr(b, e - b);
}

enum class TypeCase { exact, any };

// Calls visit(identifier, body) for each sub-chunk of a LIST payload of type
// `list_type`; a body is cut short where the payload ends. An odd sub-chunk's pad byte
// is skipped unless the walk's pad rule finds it missing.
template <class Visit>
void walk_list(std::span<const uint8_t> payload, std::string_view list_type, Visit&& visit,
               TypeCase type_case = TypeCase::exact) {
    const ByteCursor list(payload);
    if (list.size() < LIST_TYPE_SIZE) return;
    const std::string_view type = list.chars(0, LIST_TYPE_SIZE);
    if (type_case == TypeCase::exact ? type != list_type : !same_ascii_letters(type, list_type)) return;
    const ChunkIds ids = list_chunk_ids(type);
    uint64_t off = LIST_TYPE_SIZE;
    // Stops when no whole sub-chunk header is left, so up to seven stray bytes at the end are
    // ignored.
    while (list.left(off) >= CHUNK_HEADER_SIZE) {
        const std::string_view id = list.chars(off, 4);
        const uint32_t size = list.u32(off + 4);
        visit(id, list.sub_clamped(off + CHUNK_HEADER_SIZE, size));
        // The step uses the declared size, not the clamped length the visitor saw. The offset is
        // 64 bits wide, so a declared size near 4 GiB does not wrap it back into the list.
        off = next_list_sub_chunk(payload, off, size, ids);
    }
}

[[noreturn]] void raise_unfit(const std::string& what) { throw WavError(what + " does not fit a WAV file"); }

}  // namespace

// Decodes one sequence per turn: the lead byte fixes how many continuation bytes follow and which
// range the first of them may have. For example C3 A9 starts with cp = 3, and (3 << 6) | 0x29
// gives U+00E9. The output can be up to three times as long as the input, since a single bad byte
// becomes a three-byte U+FFFD.
std::string utf8_with_replacement(std::span<const uint8_t> bytes) {
    std::string out;
    out.reserve(bytes.size());
    const size_t n = bytes.size();
    size_t i = 0;
    while (i < n) {
        const uint8_t lead = bytes[i];
        if (lead < 0x80) {
            out += static_cast<char>(lead);
            ++i;
            continue;
        }
        int need;
        uint32_t cp;
        uint8_t lo = 0x80, hi = 0xBF;  // allowed range of the first continuation byte
        // C0 and C1 are left out because they could only begin overlong forms of ASCII characters.
        if (lead >= 0xC2 && lead <= 0xDF) {
            need = 1, cp = lead & 0x1Fu;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            need = 2, cp = lead & 0x0Fu;
            // The narrowed ranges shut out code points that UTF-8 forbids: below A0 after E0 would
            // be overlong, and above 9F after ED would be a surrogate (U+D800 to U+DFFF).
            if (lead == 0xE0) lo = 0xA0;
            if (lead == 0xED) hi = 0x9F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            need = 3, cp = lead & 0x07u;
            // Below 90 after F0 would be overlong, and above 8F after F4 would pass U+10FFFF, the
            // last code point.
            if (lead == 0xF0) lo = 0x90;
            if (lead == 0xF4) hi = 0x8F;
        } else {
            append_utf8(out, REPLACEMENT);
            ++i;
            continue;
        }
        // A broken sequence is replaced by one U+FFFD for its valid prefix and
        // decoding resumes at the offending byte, as Unicode recommends.
        size_t j = i + 1;
        bool ok = true;
        for (int k = 0; k < need; ++k, ++j) {
            const uint8_t lim_lo = k == 0 ? lo : 0x80, lim_hi = k == 0 ? hi : 0xBF;
            if (j >= n || bytes[j] < lim_lo || bytes[j] > lim_hi) {
                ok = false;
                break;
            }
            cp = (cp << 6) | (bytes[j] & 0x3Fu);
        }
        append_utf8(out, ok ? cp : REPLACEMENT);
        // On success j is just past the sequence; on failure it is at the byte that broke it,
        // which is then read as a new lead. E2 82 41 therefore gives one U+FFFD followed by "A".
        // As j is at least i + 1, the loop always moves on.
        i = j;
    }
    return out;
}

WavChunk WavChunk::by_reference(std::string id, ByteRange range) {
    WavChunk chunk;
    chunk.id = std::move(id);
    chunk.ref = std::move(range);
    return chunk;
}

// Returns a copy of the held bytes, or reads the referenced range anew on each call; `ref`
// decides, so `bytes` is ignored when it is set.
std::vector<uint8_t> WavChunk::load() const { return ref ? ref->load() : bytes; }

std::string WavChunk::head(size_t n) const {
    const size_t len = std::min<uint64_t>(n, static_cast<uint64_t>(size()));
    std::string out(len, '\0');
    // An empty result returns before the source is touched.
    if (len == 0) return out;
    if (ref) ref->source->read_at(ref->offset, out.data(), len);
    else std::copy_n(bytes.begin(), len, out.begin());
    return out;
}

namespace {

// Samples wider containers can hold unambiguously: signed integers, MSB-justified.
// (8-bit PCM is offset binary, whose padding has no settled reading.)
bool containers_allowed(const WavFormat& fmt) { return !fmt.is_float && fmt.bit_depth >= 16; }

}  // namespace

FmtLayout _parse_fmt_layout(std::span<const uint8_t> payload) {
    const ByteCursor fmt(payload);
    // The fixed offsets read below all lie within this minimum size, so the test has to come
    // first.
    if (fmt.size() < FMT_PCM_SIZE) throw WavError("Malformed fmt chunk");
    unsigned tag = fmt.u16(0);
    FmtLayout layout;
    WavFormat& out = layout.fmt;
    out.channels = fmt.u16(2);
    out.sample_rate = fmt.u32(4);
    const unsigned block_align = fmt.u16(12);
    out.bit_depth = fmt.u16(14);
    if (tag == WAVE_FORMAT_EXTENSIBLE) {
        if (fmt.size() < FMT_EXTENSIBLE_SIZE) throw WavError("Malformed WAVE_FORMAT_EXTENSIBLE fmt chunk");
        out.extensible = true;
        out.channel_mask = fmt.u32(20);
        // In the extensible form the real encoding is in the first two bytes of the sub-format
        // GUID. Putting it in `tag` lets the checks below treat both forms alike.
        tag = fmt.u16(24);
    }
    if (tag != WAVE_FORMAT_PCM && tag != WAVE_FORMAT_IEEE_FLOAT) {
        char hex[8];
        std::snprintf(hex, sizeof hex, "%04X", tag);
        throw WavError(std::string("Unsupported WAV encoding (format tag 0x") + hex +
                       "); only PCM and float are supported");
    }
    if (out.channels == 0) throw WavError("WAV declares zero channels");
    if (out.sample_rate == 0) throw WavError("WAV declares a zero sample rate");
    // Must be set before the block align test, because containers_allowed reads it.
    out.is_float = tag == WAVE_FORMAT_IEEE_FLOAT;
    // No writer can state the block align of a frame wider than its 16-bit field: such
    // a chunk is damage (thousands of channels), not a slip, and read packed it would
    // cost every view a row per phantom channel.
    const int64_t frame_bytes = static_cast<int64_t>(out.channels) * ((out.bit_depth + 7) / 8);
    // Sample widths are rounded up to whole bytes here, so 12 bits count as two. 40000 channels of
    // 16 bits would need 80000 bytes and are refused.
    if (frame_bytes > static_cast<int64_t>(U16_MAX))
        throw WavError("Malformed fmt chunk: " + std::to_string(out.channels) + " channels of " +
                       std::to_string(out.bit_depth) + "-bit samples make frames of " + std::to_string(frame_bytes) +
                       " bytes, more than the " + std::to_string(U16_MAX) + " its block align can state");
    // A block align too small to hold one frame is a writer's slip that the format's
    // readers pass over, reading packed frames. 0 is unstated.
    if (out.bit_depth > 0 && out.bit_depth % 8 == 0 && block_align != 0) {
        const int64_t packed = static_cast<int64_t>(out.channels) * (out.bit_depth / 8);
        // With 2 channels of 24 bits a packed frame is 6 bytes. A block align of 8 gives
        // containers of 8 / 2 = 4 bytes; 7 does not divide by the channels and is refused; 6 or
        // less leaves container_bytes at 0, meaning packed.
        if (block_align > packed) {
            if (!containers_allowed(out) || block_align % out.channels != 0)
                throw WavError("Unsupported fmt chunk: block align " + std::to_string(block_align) +
                               " does not match " + std::to_string(out.channels) + " channels of " +
                               std::to_string(out.bit_depth) + "-bit samples");
            layout.container_bytes = static_cast<int>(block_align / out.channels);
        }
    }
    return layout;
}

WavFormat _parse_fmt(std::span<const uint8_t> payload) { return _parse_fmt_layout(payload).fmt; }

SmplInfo _parse_smpl(std::span<const uint8_t> payload) {
    const ByteCursor smpl(payload);
    SmplInfo out;
    // A payload this short leaves root_note unset, which a caller can tell apart from a stored
    // note 0.
    if (smpl.size() < SMPL_LOOPS_OFF) return out;
    out.root_note = smpl.u32(SMPL_UNITY_NOTE_OFF);
    // The declared count comes from the file, so it is limited to the records that are really
    // there before it sizes the reservation and drives the loop.
    const size_t count = smpl.whole_records(SMPL_LOOPS_OFF, SMPL_LOOP_SIZE, smpl.u32(SMPL_NUM_LOOPS_OFF));
    out.loops.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        const size_t rec = SMPL_LOOPS_OFF + i * SMPL_LOOP_SIZE;
        // The end is kept as stored, the last frame played; loops_to_half_open adds the one frame.
        out.loops.push_back({smpl.u32(rec + SMPL_LOOP_START_OFF), smpl.u32(rec + SMPL_LOOP_END_OFF)});
    }
    return out;
}

std::vector<CuePoint> _parse_cue(std::span<const uint8_t> payload) {
    const ByteCursor cue(payload);
    std::vector<CuePoint> out;
    if (cue.size() < CUE_POINTS_OFF) return out;
    const size_t count = cue.whole_records(CUE_POINTS_OFF, CUE_SIZE, cue.u32(0));
    out.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        const size_t rec = CUE_POINTS_OFF + i * CUE_SIZE;
        // The frame is taken from the sample offset field, not from the position field that
        // follows the id. build_cue_chunks writes the same frame to both.
        out.push_back({cue.u32(rec), cue.u32(rec + CUE_SAMPLE_OFFSET_OFF), {}});
    }
    return out;
}

std::map<uint32_t, std::string> _parse_adtl_labels(std::span<const uint8_t> payload) {
    std::map<uint32_t, std::string> labels;
    walk_list(payload, "adtl", [&](std::string_view id, const ByteCursor& body) {
        // A body under four bytes has no cue id, and subspan(4) on it would be undefined. A body
        // of exactly four bytes gives an empty label.
        if (id != "labl" || body.size() < 4) return;
        labels[body.u32(0)] = utf8_with_replacement(until_nul(body.span().subspan(4)));
    });
    return labels;
}

std::vector<AdtlRecord> _parse_adtl_records(std::span<const uint8_t> payload) {
    std::vector<AdtlRecord> records;
    walk_list(
        payload, "adtl",
        [&](std::string_view id, const ByteCursor& body) {
            // The bytes are copied because the walk's views point into the caller's payload, while
            // the records may outlive it.
            records.push_back({std::string(id), std::vector<uint8_t>(body.span().begin(), body.span().end())});
        },
        TypeCase::any);
    return records;
}

std::vector<InfoField> _parse_list_info(std::span<const uint8_t> payload) {
    std::vector<InfoField> fields;
    walk_list(payload, "INFO", [&](std::string_view id, const ByteCursor& body) {
        // Merging one field at a time makes a repeated identifier keep its first place in the list
        // and take its last value.
        merge_info_fields(fields, {{info_key(id), utf8_with_replacement(until_nul(body.span()))}});
    });
    return fields;
}

void merge_info_fields(std::vector<InfoField>& into, const std::vector<InfoField>& fields) {
    for (const InfoField& field : fields) {
        // The search covers fields added earlier in this same call, so duplicates within `fields`
        // collapse as well. Keys are compared exactly, including case.
        auto it = std::find_if(into.begin(), into.end(), [&](const InfoField& f) { return f.key == field.key; });
        if (it != into.end()) it->value = field.value;
        else into.push_back(field);
    }
}

std::vector<uint8_t> _fmt_chunk(const WavFormat& fmt, int bits, bool is_float, int channels) {
    if (channels < 1 || channels > static_cast<int>(U16_MAX))
        raise_unfit(std::to_string(channels) + " channels");
    if (bits < 1 || bits > static_cast<int>(U16_MAX)) raise_unfit("A sample width of " + std::to_string(bits) + " bits");
    if (!fits_u32(fmt.sample_rate)) raise_unfit("A sample rate of " + std::to_string(fmt.sample_rate) + " Hz");
    const int64_t block_align = static_cast<int64_t>(channels) * bits / 8;
    // Both factors were range-checked above, so the 64-bit product cannot overflow before it is
    // tested against its 32-bit field. 2 channels of 24 bits at 48000 Hz give 6 × 48000 = 288000.
    const int64_t byte_rate = fmt.sample_rate * block_align;
    if (block_align > static_cast<int64_t>(U16_MAX) || !fits_u32(byte_rate))
        raise_unfit(std::to_string(channels) + " channels of " + std::to_string(bits) + " bits at " +
                    std::to_string(fmt.sample_rate) + " Hz");

    const bool extensible = fmt.extensible || channels > 2;
    const unsigned tag = is_float ? WAVE_FORMAT_IEEE_FLOAT : WAVE_FORMAT_PCM;
    std::vector<uint8_t> out;
    out.reserve(FMT_EXTENSIBLE_SIZE);
    append_u16(out, extensible ? WAVE_FORMAT_EXTENSIBLE : tag);
    append_u16(out, static_cast<uint32_t>(channels));
    append_u32(out, static_cast<uint32_t>(fmt.sample_rate));
    append_u32(out, static_cast<uint32_t>(byte_rate));
    append_u16(out, static_cast<uint32_t>(block_align));
    append_u16(out, static_cast<uint32_t>(bits));
    if (extensible) {
        // The size of the extension that follows this field: 40 - 18 = 22 bytes.
        append_u16(out, FMT_EXTENSIBLE_SIZE - FMT_FLOAT_SIZE);
        append_u16(out, static_cast<uint32_t>(bits));
        append_u32(out, fmt.channel_mask);
        // The real tag opens the sub-format GUID, where _parse_fmt_layout looks for it; the fixed
        // tail completes the GUID.
        append_u16(out, tag);
        append_bytes(out, EXTENSIBLE_GUID_TAIL);
    } else if (is_float) {
        // An extension size of zero, which brings a float payload to 18 bytes. Plain PCM leaves
        // the field out and ends at 16.
        append_u16(out, 0);
    }
    return out;
}

std::vector<uint8_t> build_smpl_chunk(const std::vector<SmplLoop>& loops_inclusive, int64_t sample_rate,
                                      std::optional<int64_t> root_note, std::span<const uint8_t> source) {
    const int64_t note = root_note.value_or(SMPL_UNITY_NOTE_DEFAULT);
    if (!fits_u32(note)) raise_unfit("A root note of " + std::to_string(note));
    // Nanoseconds per sample, rounded: 44100 Hz gives 22676. Raising the rate to at least 1 avoids
    // a division by zero and caps the period at 1e9, which fits 32 bits.
    const double period = std::nearbyint(1e9 / static_cast<double>(std::max<int64_t>(1, sample_rate)));

    // The fields of the source's smpl this editor does not model, else zeros.
    const ByteCursor base(source.size() >= SMPL_LOOPS_OFF ? source : std::span<const uint8_t>());
    // Without a usable source `base` is empty, and each kept field is written as 0.
    const auto kept = [&base](size_t offset) { return base.size() ? base.u32(offset) : 0u; };
    std::span<const uint8_t> sampler_data;
    if (base.size()) {
        const size_t source_loops = base.whole_records(SMPL_LOOPS_OFF, SMPL_LOOP_SIZE, base.u32(SMPL_NUM_LOOPS_OFF));
        // The sampler data starts after the source's own loops, however many loops are being
        // written: a source with 2 loops has it at 36 + 2 × 24 = 84.
        const size_t data_at = SMPL_LOOPS_OFF + source_loops * SMPL_LOOP_SIZE;
        sampler_data = base.sub_clamped(data_at, base.u32(SMPL_SAMPLER_DATA_OFF)).span();
    }

    std::vector<uint8_t> out;
    out.reserve(SMPL_LOOPS_OFF + SMPL_LOOP_SIZE * loops_inclusive.size() + sampler_data.size());
    append_u32(out, kept(SMPL_MANUFACTURER_OFF));
    append_u32(out, kept(SMPL_PRODUCT_OFF));
    append_u32(out, static_cast<uint32_t>(period));
    append_u32(out, static_cast<uint32_t>(note));
    append_u32(out, kept(SMPL_PITCH_FRACTION_OFF));
    append_u32(out, kept(SMPL_SMPTE_FORMAT_OFF));
    append_u32(out, kept(SMPL_SMPTE_OFFSET_OFF));
    if (loops_inclusive.size() > U32_MAX) raise_unfit(std::to_string(loops_inclusive.size()) + " loops");
    append_u32(out, static_cast<uint32_t>(loops_inclusive.size()));
    // Writes the length actually kept, not the one the source declared, so the field matches the
    // bytes appended after the loops even if the source was cut short.
    append_u32(out, static_cast<uint32_t>(sampler_data.size()));
    uint32_t index = 0;
    for (const SmplLoop& loop : loops_inclusive) {
        if (!fits_u32(loop.start) || !fits_u32(loop.end))
            raise_unfit("A loop from frame " + std::to_string(loop.start) + " to " + std::to_string(loop.end));
        append_u32(out, index++);
        append_u32(out, static_cast<uint32_t>(SMPL_LOOP_TYPE_FORWARD));
        append_u32(out, static_cast<uint32_t>(loop.start));
        append_u32(out, static_cast<uint32_t>(loop.end));
        append_u32(out, 0);  // fraction
        append_u32(out, 0);  // play count: endless
    }
    append_bytes(out, sampler_data);
    return out;
}

std::vector<WavChunk> build_cue_chunks(const std::vector<Marker>& markers, const std::vector<AdtlRecord>& records) {
    if (markers.empty() && records.empty()) return {};
    // Ids start at 1 and `id` is raised once more after the last marker, so the count must stay
    // below the maximum to keep it from wrapping to 0.
    if (markers.size() >= U32_MAX) raise_unfit(std::to_string(markers.size()) + " markers");
    std::vector<uint8_t> cue;
    cue.reserve(CUE_POINTS_OFF + CUE_SIZE * markers.size());
    append_u32(cue, static_cast<uint32_t>(markers.size()));
    std::vector<uint8_t> adtl;
    append_chars(adtl, "adtl");
    bool any_label = false;
    uint32_t id = 1;
    for (const Marker& marker : markers) {
        if (!fits_u32(marker.frame)) raise_unfit("A marker at frame " + std::to_string(marker.frame));
        const auto frame = static_cast<uint32_t>(marker.frame);
        append_u32(cue, id);
        append_u32(cue, frame);
        append_chars(cue, "data");
        append_u32(cue, 0);  // chunk start
        append_u32(cue, 0);  // block start
        append_u32(cue, frame);
        // A marker without a name gets no labl but still uses up its id, so ids go on matching
        // list positions.
        if (!marker.name.empty()) {
            const size_t text = marker.name.size() + 1;  // with its NUL
            // Rounds the text up to an even length. "ab" with its NUL is 3 bytes and is padded to
            // 4, so the stated size is 4 + 4 = 8. The padding counts as part of the body, which
            // makes the size even and needs no pad byte after it; readers stop at the first NUL.
            const size_t padded = text + (text & 1u);
            if (4 + padded > U32_MAX) raise_unfit("A marker name of " + std::to_string(marker.name.size()) + " bytes");
            append_chars(adtl, "labl");
            append_u32(adtl, static_cast<uint32_t>(4 + padded));
            append_u32(adtl, id);
            append_chars(adtl, marker.name);
            adtl.resize(adtl.size() + (padded - marker.name.size()), 0);
            any_label = true;
        }
        ++id;
    }
    for (const AdtlRecord& record : records) {
        // An identifier of another length would shift the header and everything after it in the
        // list.
        if (record.id.size() != 4 || record.body.size() > U32_MAX)
            raise_unfit("An adtl record of " + std::to_string(record.body.size()) + " bytes");
        append_chars(adtl, record.id);
        append_u32(adtl, static_cast<uint32_t>(record.body.size()));
        append_bytes(adtl, record.body);
        // Unlike for the labels above, the pad byte is not counted in the size, so the record's
        // stated length stays that of its body.
        if (record.body.size() & 1u) adtl.push_back(0);
    }
    std::vector<WavChunk> chunks;
    if (!markers.empty()) chunks.emplace_back("cue ", std::move(cue));
    // Without a label or a record the list would hold only its type, so it is left out. Records
    // alone give a LIST with no cue chunk.
    if (any_label || !records.empty()) chunks.emplace_back("LIST", std::move(adtl));
    return chunks;
}

std::vector<LoopRange> loops_to_half_open(const std::vector<SmplLoop>& raw_loops, int64_t frames) {
    std::vector<LoopRange> out;
    for (const SmplLoop& loop : raw_loops) {
        const int64_t start = std::max<int64_t>(0, loop.start);
        // Adding 1 to the largest int64_t would overflow, so that end is left as it is.
        const int64_t past_end = loop.end < std::numeric_limits<int64_t>::max() ? loop.end + 1 : loop.end;
        const int64_t end = std::min(frames, past_end);
        // With 1000 frames, a loop of 100 to 199 becomes [100, 200), and one of 900 to 5000 is cut
        // to [900, 1000) before its length is tested against the minimum. Testing end > start
        // first drops loops that lie beyond the audio or run backwards.
        if (end > start && end - start >= WF_MIN_LOOP_FRAMES) out.push_back({start, end});
    }
    return out;
}

// Turns [100, 200) into 100 to 199. Neither the minimum length nor the frame count is applied
// here, so a one-frame range is kept with equal start and end.
std::vector<SmplLoop> loops_to_inclusive(const std::vector<LoopRange>& half_open_loops) {
    std::vector<SmplLoop> out;
    for (const LoopRange& loop : half_open_loops)
        if (loop.end > loop.start) out.push_back({loop.start, loop.end - 1});
    return out;
}

}  // namespace pellisar
