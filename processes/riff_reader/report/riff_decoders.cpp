/*
 * Decodes the chunks of a WAV file into report rows. decode_chunk picks a decoder by id and
 * declared size, and its size limits are what let most decoders read their fixed fields without a
 * check of their own. The decoders read little tables at known offsets, while the LIST decoder
 * walks nested sub-chunks and the fallback searches for readable text. Rows go through the shared
 * budget, which may throw and so end a decoder halfway, leaving the rows already added.
 */
#include "riff_reader/report/riff_decoders.h"

#include <algorithm>
#include <cstdio>

#include "helpers_dsp/wav_codec/byte_cursor.h"
#include "helpers_dsp/wav_codec/chunk_layout.h"
#include "helpers_dsp/wav_codec/chunk_walk.h"
#include "riff_reader/report/riff_report_constants.h"

namespace pellisar::riff {
namespace {

using std::to_string;

// bext fields shown: name, first byte, length.
struct BextField {
    const char* name;
    size_t offset;
    size_t length;
};
// Each field starts where the one before it ends: 256 + 32 = 288, then 288 + 32 = 320.
constexpr BextField BEXT_FIELDS[] = {{"Description", 0, 256},
                                     {"Originator", 256, 32},
                                     {"Orig Reference", 288, 32},
                                     {"Orig Date", 320, 10},
                                     {"Orig Time", 330, 8}};
// The end of the last field shown, 330 + 8; must grow if a later field is added to the table.
constexpr size_t BEXT_MIN_SIZE = 338;

// In byte order: the index of a name is also the offset of its value in the chunk.
constexpr const char* INST_FIELDS[] = {"Unshifted Note", "Fine Tune (cents)", "Gain (dB)", "Low Note",
                                       "High Note",      "Low Velocity",      "High Velocity"};

std::string loop_type_name(uint32_t type) {
    switch (type) {
        case 0: return "forward";
        case 1: return "alternating";
        // A type without a name shows its number twice, as in "mode 5 (5)".
        case 2: return "backward";
        default: return to_string(type);
    }
}

std::string one_decimal(double v) {
    char text[64];
    std::snprintf(text, sizeof text, "%.1f", v);
    return text;
}

Bytes sub_bytes(Bytes bytes, size_t offset, size_t len) { return ByteCursor(bytes).sub(offset, len).span(); }

}  // namespace

std::string _fmt_tag_name(uint32_t tag) {
    switch (tag) {
        case 1: return "PCM";
        case 3: return "IEEE float";
        case 6: return "A-law";
        case 7: return "mu-law";
        case 65534: return "extensible";
        default: return "format code " + to_string(tag);
    }
}

// Reads the first 16 bytes, which decode_chunk's size limit guarantees, and ignores any extension
// after them. The values are shown as stored and not checked against each other.
void _decode_fmt(Node& node, Bytes bytes, RowBudget& rows) {
    const ByteCursor c(bytes);
    const uint16_t tag = c.u16(0);
    const uint16_t channels = c.u16(2);
    const uint32_t rate = c.u32(4);
    const uint32_t byte_rate = c.u32(8);
    const uint16_t block_align = c.u16(12);
    const uint16_t bits = c.u16(14);
    const std::string name = _fmt_tag_name(tag);
    node.value = "(" + name + ")";
    rows.add(node, name + " (tag " + to_string(tag) + ")");
    rows.add(node, to_string(channels) + " channel" + (channels == 1 ? "" : "s"));
    rows.add(node, to_string(rate) + " frames per sec");
    rows.add(node, to_string(byte_rate) + " bytes per sec");
    rows.add(node, to_string(block_align) + " bytes per frame");
    rows.add(node, to_string(bits) + " bits per sample");
}

void _decode_smpl(Node& node, Bytes bytes, RowBudget& rows) {
    const ByteCursor c(bytes);
    const uint32_t period = c.u32(SMPL_PERIOD_OFF);
    const uint32_t note = c.u32(SMPL_UNITY_NOTE_OFF);
    const uint32_t loops = c.u32(SMPL_NUM_LOOPS_OFF);
    node.value = "(sample parameters)";
    // The period is in nanoseconds: 20833 gives 1e9 / 20833, shown as 48000.8 Hz. A zero period
    // shows 0.0 rather than dividing by zero.
    const double hz = period == 0 ? 0.0 : 1e9 / period;
    rows.add(node, "Sample period " + to_string(period) + " ns (" + one_decimal(hz) + " Hz)");
    rows.add(node, "MIDI root note " + to_string(note));
    // The count comes from the file, so it is capped before it drives the loop.
    const uint64_t listed = std::min<uint64_t>(loops, RIFF_MAX_LOOPS);
    for (uint64_t i = 0; i < listed; ++i) {
        const size_t at = SMPL_LOOPS_OFF + static_cast<size_t>(i) * SMPL_LOOP_SIZE;
        // The body may hold fewer loops than declared; the first one that does not fit whole ends
        // the list.
        if (!c.fits(at, SMPL_LOOP_SIZE)) break;
        const uint32_t type = c.u32(at + SMPL_LOOP_TYPE_OFF);
        const uint32_t start = c.u32(at + SMPL_LOOP_START_OFF);
        const uint32_t end = c.u32(at + SMPL_LOOP_END_OFF);
        // This reference lasts until the next row is added to `node`, so the loop's own rows are
        // added first.
        Node& loop = rows.add(node, "Loop #" + to_string(i));
        rows.add(loop, "mode " + to_string(type) + " (" + loop_type_name(type) + ")");
        rows.add(loop, "start " + to_string(start));
        rows.add(loop, "end " + to_string(end));
    }
    if (loops > RIFF_MAX_LOOPS)
        rows.add(node, "⚠ Truncated",
                 to_string(loops) + " loops declared; showing " + to_string(RIFF_MAX_LOOPS), NodeKind::warn);
}

void _decode_cue(Node& node, Bytes bytes, RowBudget& rows) {
    const ByteCursor c(bytes);
    const uint32_t count = c.u32(0);
    rows.add(node, "Cue points", to_string(count));
    size_t listed = 0;
    // The bytes present and the cap bound this loop, not the declared count, which is compared
    // afterwards: 3 declared with room for 2 gives "3 cues declared; showing 2".
    for (size_t at = CUE_POINTS_OFF; c.fits(at, CUE_SIZE) && listed < RIFF_MAX_LOOPS; at += CUE_SIZE) {
        rows.add(node, "Cue " + to_string(c.u32(at)), "sample " + to_string(c.u32(at + CUE_SAMPLE_OFFSET_OFF)));
        ++listed;
    }
    if (count > listed)
        rows.add(node, "⚠ Truncated", to_string(count) + " cues declared; showing " + to_string(listed),
                 NodeKind::warn);
}

void _decode_inst(Node& node, Bytes bytes, RowBudget& rows) {
    const Bytes fields = sub_bytes(bytes, 0, std::size(INST_FIELDS));
    node.value = "(instrument properties)";
    // Every byte is read as signed, so a fine tune of 0xFB shows as -5; values up to 127 are
    // unchanged.
    for (size_t i = 0; i < std::size(INST_FIELDS); ++i)
        rows.add(node, INST_FIELDS[i], to_string(static_cast<int8_t>(fields[i])));
}

void _decode_bext(Node& node, Bytes bytes, RowBudget& rows) {
    node.value = "(broadcast extension)";
    // decode_chunk sends bext at any size, so the length is checked here; a short chunk gets one
    // warning and no fields.
    if (bytes.size() < BEXT_MIN_SIZE) {
        rows.add(node, "⚠ Short", to_string(bytes.size()) + " bytes; bext needs " + to_string(BEXT_MIN_SIZE),
                 NodeKind::warn);
        return;
    }
    for (const BextField& field : BEXT_FIELDS) {
        std::string text = _ascii(sub_bytes(bytes, field.offset, field.length));
        if (!text.empty()) rows.add(node, field.name, std::move(text));
    }
}

void _decode_list(Node& node, Bytes bytes, RowBudget& rows) {
    const ByteCursor c(bytes);
    const std::string type = ascii_low_bytes(c.sub(0, LIST_TYPE_SIZE).span());
    node.value = "Type: " + type;
    // The ids that go with this list type, passed to next_list_sub_chunk to help it find the next
    // header.
    const ChunkIds ids = list_chunk_ids(c.chars(0, LIST_TYPE_SIZE));
    uint64_t at = LIST_TYPE_SIZE;
    // Leftover bytes too few for a header end the walk without a row.
    while (c.left(static_cast<size_t>(at)) >= CHUNK_HEADER_SIZE) {
        const auto pos = static_cast<size_t>(at);
        const std::string sub_id = ascii_low_bytes(c.sub(pos, 4).span());
        const uint32_t size = c.u32(pos + 4);
        const size_t body = pos + CHUNK_HEADER_SIZE;
        // With a size that overruns the list there is no reliable next position, so the walk
        // stops; the rows before it stay.
        if (!c.fits(body, size)) {
            rows.add(node, "⚠ Malformed", "<" + sub_id + "> runs past the LIST body", NodeKind::warn);
            return;
        }
        const std::string label = "<" + sub_id + ">";
        // Points into `node`'s children, so it is used for the pad row below before the next round
        // adds a sibling.
        Node* row = nullptr;
        if (type == "INFO") {
            const Bytes text = c.sub(body, size).span();
            size_t nul = 0;
            while (nul < text.size() && text[nul] != 0) ++nul;
            // strip_white gives a view into a temporary string, so it is copied within the same
            // expression.
            row = &rows.add(node, label, std::string(strip_white(ascii_low_bytes(text.first(nul)))));
        } else {
            row = &rows.add(node, label, "[" + to_string(size) + " bytes]");
        }
        // Fresh for each sub-chunk, so one missing pad byte is not reported again for the next.
        bool pad_missing = false;
        at = next_list_sub_chunk(bytes, pos, size, ids, &pad_missing);
        if (pad_missing) add_pad_missing_row(rows, *row, size, "sub-chunk");
    }
}

void _decode_unknown(Node& node, Bytes bytes, uint32_t declared_size, RowBudget& rows) {
    // Shows the declared size, although the search below covers just the bytes read, which the
    // caller caps.
    node.value = to_string(declared_size) + " bytes";
    size_t added = 0;
    for (std::string_view run : printable_runs(bytes, false, RIFF_MAX_STRINGS)) {
        const std::string_view text = strip_white(run);
        // Blank runs are not counted in `added`, so a chunk with nothing but white space ends with
        // the "no readable text" row.
        if (text.empty()) continue;
        rows.add(node, "String", std::string(text.substr(0, RIFF_MAX_VALUE_CHARS)));
        ++added;
    }
    if (added == RIFF_MAX_STRINGS) rows.add(node, "…", "(more strings found, truncated)");
    if (added == 0) rows.add(node, "Data", "[binary, no readable text]");
}

// The ids are four exact characters, trailing space included. An id below its size limit falls
// through to the last line: a "fmt " chunk of 14 bytes is searched for text instead. bext and ID3
// need no limit here because their decoders check the length and add a warning.
void decode_chunk(Node& node, const std::string& id, uint32_t declared_size, Bytes bytes, RowBudget& rows) {
    if (id == "fmt " && declared_size >= FMT_PCM_SIZE) return _decode_fmt(node, bytes, rows);
    if (id == "smpl" && declared_size >= SMPL_LOOPS_OFF) return _decode_smpl(node, bytes, rows);
    if (id == "cue " && declared_size >= CUE_POINTS_OFF) return _decode_cue(node, bytes, rows);
    if (id == "inst" && declared_size >= std::size(INST_FIELDS)) return _decode_inst(node, bytes, rows);
    if (id == "bext") return _decode_bext(node, bytes, rows);
    if (id == "LIST" && declared_size >= LIST_TYPE_SIZE) return _decode_list(node, bytes, rows);
    if (id == "ID3 " || id == "id3 ") return _decode_id3(node, bytes, rows);
    _decode_unknown(node, bytes, declared_size, rows);
}

// Shared by the chunk walk and _decode_list; `row` must still be valid, so call it before adding a
// sibling of that row.
void add_pad_missing_row(RowBudget& rows, Node& row, uint32_t size, const std::string& next) {
    rows.add(row, "⚠ Pad byte missing",
             "the size " + to_string(size) + " is odd, but the next " + next +
                 " starts right after the last byte — its writer left the pad byte out",
             NodeKind::warn);
}

}  // namespace pellisar::riff
