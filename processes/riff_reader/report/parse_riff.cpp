#include "riff_reader/report/parse_riff.h"

#include <algorithm>
#include <cstdio>
#include <new>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "helpers_dsp/wav_codec/byte_cursor.h"
#include "helpers_dsp/wav_codec/byte_source.h"
#include "helpers_dsp/wav_codec/chunk_walk.h"
#include "helpers_dsp/wav_codec/wav_format.h"
#include "riff_reader/report/riff_decoders.h"
#include "riff_reader/report/riff_text.h"

namespace pellisar::riff {
namespace {

using std::to_string;

constexpr size_t RIFF_ID_SIZE = 4;
constexpr size_t RIFF_SIZE_FIELD_END = 8;

// A short name of what went wrong, for the rows that report a failure.
std::string failure_text(const std::exception& e) {
    const char* kind = "exception";
    if (dynamic_cast<const std::system_error*>(&e)) kind = "system_error";
    else if (dynamic_cast<const WavError*>(&e)) kind = "WavError";
    else if (dynamic_cast<const std::out_of_range*>(&e)) kind = "out_of_range";
    else if (dynamic_cast<const std::bad_alloc*>(&e)) kind = "bad_alloc";
    else if (dynamic_cast<const std::runtime_error*>(&e)) kind = "runtime_error";
    return std::string(kind) + ": " + e.what();
}

std::vector<uint8_t> read_bytes(const ByteSource& source, int64_t offset, int64_t n) {
    std::vector<uint8_t> bytes(static_cast<size_t>(n));
    if (n > 0) source.read_at(offset, bytes.data(), bytes.size());
    return bytes;
}

// The id as the report shows it: ASCII without surrounding white space, or the
// escaped byte-string form when a byte is above 0x7F.
std::string shown_id(const std::string& id) {
    const Bytes bytes(reinterpret_cast<const uint8_t*>(id.data()), id.size());
    for (uint8_t b : bytes)
        if (b > 0x7F) return escaped_bytes(bytes);
    return std::string(strip_white(id));
}

// The RIFF header's rows; false when the file is not RIFF/WAVE and the report ends.
bool report_header(const ByteSource& source, Node& root, RowBudget& rows) {
    const int64_t length = source.size();
    const std::vector<uint8_t> head = read_bytes(source, 0, std::min<int64_t>(length, RIFF_HEADER_SIZE));
    const ByteCursor c(head);
    if (!c.fits(0, RIFF_ID_SIZE) || c.chars(0, RIFF_ID_SIZE) != "RIFF") {
        rows.add(root, "✖ Not RIFF", "the file does not start with 'RIFF'", NodeKind::error);
        return false;
    }
    if (!c.fits(RIFF_ID_SIZE, 4)) {
        rows.add(root, "✖ Truncated", "file ends inside the RIFF size field", NodeKind::error);
        return false;
    }
    const uint32_t declared = c.u32(RIFF_ID_SIZE);
    const Bytes form = c.sub_clamped(RIFF_SIZE_FIELD_END, 4).span();
    if (form.size() != 4 || c.chars(RIFF_SIZE_FIELD_END, 4) != "WAVE") {
        rows.add(root, "✖ Not WAVE", "form type is " + escaped_bytes(form), NodeKind::error);
        return false;
    }
    root.value = to_string(length) + " bytes on disk";
    if (int64_t{declared} != length - 8)
        rows.add(root, "⚠ Declared size",
                 "header says " + to_string(declared) + ", file implies " + to_string(length - 8) +
                     " — the field is often wrong; parsing uses the real length",
                 NodeKind::warn);
    return true;
}

std::string hex_preview(Bytes shown) {
    std::string out;
    char pair[4];
    for (size_t i = 0; i < shown.size(); ++i) {
        std::snprintf(pair, sizeof pair, i == 0 ? "%02X" : " %02X", shown[i]);
        out += pair;
    }
    return out;
}

std::string ascii_preview(Bytes shown) {
    std::string out;
    for (uint8_t b : shown) out += b >= 32 && b <= 126 ? static_cast<char>(b) : '.';
    return out;
}

void report_raw(const ByteSource& source, const RiffChunk& chunk, std::string_view mode, Node& row,
                RowBudget& rows) {
    const std::vector<uint8_t> bytes = read_bytes(source, chunk.offset, std::min(chunk.size, RIFF_RAW_CAP_BYTES));
    const Bytes shown = Bytes(bytes).first(std::min(bytes.size(), RIFF_RAW_PREVIEW_BYTES));
    const std::string tail = bytes.size() > RIFF_RAW_PREVIEW_BYTES ? "…" : "";
    if (mode == MODE_HEX) rows.add(row, "Raw Hex", hex_preview(shown) + tail);
    else rows.add(row, "Raw ASCII", ascii_preview(shown) + tail);
}

// A data chunk whose size was never written: the rest of the file is its audio, as the
// reader takes it, so nothing after its header is listed as a chunk.
void report_open_ended_data(const RiffChunk& chunk, const std::string& label, Node& root, RowBudget& rows) {
    const std::string taken = to_string(chunk.size);
    Node& row = rows.add(root, label, "(waveform data — " + taken + " bytes)", NodeKind::chunk);
    rows.add(row, "⚠ Size unknown",
             "header says " + to_string(chunk.declared_size) + " — the rest of the file, " + taken +
                 " bytes, is taken as audio; nothing after it is read as a chunk",
             NodeKind::warn);
}

// The rows of a chunk that ends the walk (it runs past the file, or it is audio running
// to its end); false, and no row, for any other.
bool report_walk_end(const RiffChunk& chunk, const std::string& label, Node& root, RowBudget& rows) {
    if (chunk.runs_to_end) {
        report_open_ended_data(chunk, label, root, rows);
        return true;
    }
    // The walk clamps a size to the bytes left, so a clamped size is what remains.
    if (chunk.size == int64_t{chunk.declared_size}) return false;
    const std::string size = to_string(chunk.declared_size);
    const std::string remaining = to_string(chunk.size);
    if (chunk.id == "data") {
        Node& row = rows.add(root, label, "(waveform data — " + size + " bytes)", NodeKind::chunk);
        rows.add(row, "⚠ Malformed", "size " + size + " exceeds the remaining " + remaining + " bytes — parsing stopped",
                 NodeKind::warn);
        return true;
    }
    Node& row = rows.add(root, label, size + " bytes", NodeKind::chunk);
    rows.add(row, "⚠ Malformed", "size exceeds the remaining " + remaining + " bytes — parsing stopped",
             NodeKind::warn);
    return true;
}

// The row of a chunk the walk goes on after, with its decoded or raw rows below it.
Node& report_whole_chunk(const ByteSource& source, const RiffChunk& chunk, const std::string& label,
                         std::string_view mode, Node& root, RowBudget& rows) {
    const std::string size = to_string(chunk.declared_size);
    if (chunk.declared_size == 0) return rows.add(root, label, "(empty chunk)", NodeKind::chunk);
    if (chunk.id == "data") return rows.add(root, label, "(waveform data — " + size + " bytes)", NodeKind::chunk);
    if (mode != MODE_READABLE) {
        Node& row = rows.add(root, label, size + " bytes", NodeKind::chunk);
        report_raw(source, chunk, mode, row, rows);
        return row;
    }
    const std::vector<uint8_t> bytes = read_bytes(source, chunk.offset, std::min(chunk.size, RIFF_READ_CAP_BYTES));
    Node& row = rows.add(root, label, "", NodeKind::chunk);
    try {
        decode_chunk(row, chunk.id, chunk.declared_size, bytes, rows);
    } catch (const std::exception& e) {
        rows.add(row, "⚠ Could not decode", failure_text(e), NodeKind::warn);
    }
    return row;
}

// One chunk's rows; `stop` when the chunk ends the walk (it runs past the file, or it
// is audio running to its end).
ChunkWalkStep report_chunk(const ByteSource& source, const RiffChunk& chunk, std::string_view mode, Node& root,
                           RowBudget& rows) {
    const std::string label = "<" + shown_id(chunk.id) + ">";
    if (report_walk_end(chunk, label, root, rows)) return ChunkWalkStep::stop;
    Node& row = report_whole_chunk(source, chunk, label, mode, root, rows);
    if (chunk.pad_missing) add_pad_missing_row(rows, row, chunk.declared_size, "chunk");
    return ChunkWalkStep::next;
}

void report_chunks(const ByteSource& source, const std::string& name, std::string_view mode, Node& root,
                   RowBudget& rows) {
    int64_t end = RIFF_HEADER_SIZE;
    bool stopped = false;
    walk_riff_chunks(source, name, [&](const RiffChunk& chunk) {
        const ChunkWalkStep step = report_chunk(source, chunk, mode, root, rows);
        end = chunk.next_header();
        stopped = step == ChunkWalkStep::stop;
        return step;
    });
    // The walk ends with fewer than 8 bytes left; past `end` by one, a last pad byte
    // is missing, which is no error.
    const int64_t trailing = source.size() - end;
    if (!stopped && trailing > 0)
        rows.add(root, "⚠ Truncated", to_string(trailing) + " trailing byte(s) — incomplete chunk header",
                 NodeKind::warn);
}

// The rows of an open source below `root`; every failure becomes a row.
void report_source(const ByteSource& source, const std::string& name, std::string_view mode, Node& root) {
    RowBudget rows(RIFF_MAX_ROWS);
    try {
        if (report_header(source, root, rows)) report_chunks(source, name, mode, root, rows);
    } catch (const RowCapReached&) {
        root.add("⚠ Truncated",
                 "the report stops at " + to_string(RIFF_MAX_ROWS) + " rows; the rest of the file is not listed",
                 NodeKind::warn);
    } catch (const std::exception& e) {
        root.add("✖ Parse error", failure_text(e), NodeKind::error);
    }
}

Node report_root() { return Node{"RIFF 'WAVE'", "", {}, NodeKind::chunk}; }

}  // namespace

Node parse_riff(const std::filesystem::path& path, std::string_view mode) {
    Node root = report_root();
    std::error_code ec;
    // The file system's length, not the RIFF size field, bounds the walk.
    static_cast<void>(std::filesystem::file_size(path, ec));
    if (ec) {
        root.add("✖ Cannot read", ec.message(), NodeKind::error);
        return root;
    }
    std::shared_ptr<const FileSource> source;
    try {
        source = FileSource::open(path);
    } catch (const std::exception& e) {
        root.add("✖ Parse error", failure_text(e), NodeKind::error);
        return root;
    }
    report_source(*source, path.filename().string(), mode, root);
    return root;
}

Node parse_riff_source(const ByteSource& source, const std::string& name, std::string_view mode) {
    Node root = report_root();
    report_source(source, name, mode, root);
    return root;
}

}  // namespace pellisar::riff
