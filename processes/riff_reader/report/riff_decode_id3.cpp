/*
 * Turns the bytes of an ID3v2 tag into report rows. The entry point checks the tag header, works
 * out where the tag ends, then steps from one frame header to the next. Text and comment frames
 * are decoded into a single value, GEOB and PRIV frames get rows of their own below the frame row,
 * and other frames show just their size. A frame's size is checked against the tag's end before
 * its body is taken.
 */
#include <algorithm>

#include "helpers_dsp/wav_codec/byte_cursor.h"
#include "riff_reader/report/riff_decoders.h"
#include "riff_reader/report/riff_report_constants.h"

namespace pellisar::riff {
namespace {

constexpr size_t ID3_TAG_HEADER_BYTES = 10;
constexpr size_t ID3_FRAME_HEADER_BYTES = 10;

// The ID3v2 synchsafe reading as tags in the wild need it: the top bits are not
// masked, so a writer that stored a plain number still gives a size.
uint64_t synchsafe_unmasked(const ByteCursor& c, size_t at) {
    // Each byte carries seven bits: 00 00 02 01 gives 2 * 128 + 1 = 257.
    return uint64_t{c.span()[at]} << 21 | uint64_t{c.span()[at + 1]} << 14 | uint64_t{c.span()[at + 2]} << 7 |
           uint64_t{c.span()[at + 3]};
}

uint64_t u32_big_endian(const ByteCursor& c, size_t at) {
    return uint64_t{c.span()[at]} << 24 | uint64_t{c.span()[at + 1]} << 16 | uint64_t{c.span()[at + 2]} << 8 |
           uint64_t{c.span()[at + 3]};
}

std::string text_up_to_nul(Bytes bytes) {
    // Without a NUL, find gives the end and the whole span is taken.
    const auto nul = std::find(bytes.begin(), bytes.end(), uint8_t{0});
    return ascii_low_bytes(bytes.first(static_cast<size_t>(nul - bytes.begin())));
}

std::string replace_line_breaks(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char ch : text) {
        if (ch == '\n') out += ' ';
        else if (ch != '\r') out += ch;
    }
    return out;
}

// GEOB and PRIV frames: the owner or MIME type, then the readable text blocks.
void add_object_frame(Node& frame, const std::string& id, Bytes body, RowBudget& rows) {
    // GEOB starts with a text encoding byte, skipped here; the caller passes non-empty bodies,
    // which subspan(1) needs.
    const std::string owner = text_up_to_nul(id == "GEOB" ? body.subspan(1) : body);
    if (!owner.empty()) rows.add(frame, "MIME Type / Owner", owner);
    size_t number = 0;
    for (std::string_view run : printable_runs(body, true, RIFF_MAX_STRINGS)) {
        // Blank runs count too, so with a blank second run the labels go from 1 to 3.
        ++number;
        const std::string_view stripped = strip_white(run);
        if (stripped.empty()) continue;
        std::string text = replace_line_breaks(stripped);
        // Tested before the cut below, which could drop the closing brace.
        const bool json = text.find('{') != std::string::npos && text.find('}') != std::string::npos;
        if (text.size() > RIFF_MAX_VALUE_CHARS) text = text.substr(0, RIFF_MAX_VALUE_CHARS) + "…";
        rows.add(frame, json ? "NKS JSON / Data" : "Text Block " + std::to_string(number), std::move(text));
    }
}

std::string frame_text(const std::string& id, Bytes body) {
    // Needs a non-empty body; the caller sends empty text frames to the size row instead.
    const uint8_t encoding = body[0];
    Bytes text = body.subspan(1);
    // Skips the three-byte language code; a shorter body leaves an empty span.
    if (id == "COMM") text = text.subspan(std::min<size_t>(3, text.size()));
    std::string decoded;
    if (encoding == 0 || encoding == 3) decoded = utf8_dropping_invalid(text);
    else if (encoding == 1 || encoding == 2) decoded = utf16_dropping_invalid(text);
    else decoded = ascii_low_bytes(text);
    std::string out;
    // NULs are replaced after decoding, since in UTF-16 a zero byte can be half of an ordinary
    // character. "A\0B\0" becomes "A : B : ", which the trim below turns into "A : B".
    for (char ch : decoded) {
        if (ch == '\0') out += " : ";
        else if (ch == '\n') out += ' ';
        else if (ch != '\r') out += ch;
    }
    const size_t first = out.find_first_not_of(" :");
    if (first == std::string::npos) return {};
    return out.substr(first, out.find_last_not_of(" :") - first + 1);
}

}  // namespace

void _decode_id3(Node& node, Bytes bytes, RowBudget& rows) {
    const ByteCursor c(bytes);
    node.value = "(ID3v2 tags)";
    if (bytes.size() < ID3_TAG_HEADER_BYTES || c.chars(0, 3) != "ID3") {
        rows.add(node, "⚠ Unrecognised", "no ID3v2 header", NodeKind::warn);
        return;
    }
    const uint8_t major = bytes[3];
    rows.add(node, "Version", "ID3v2." + std::to_string(major) + "." + std::to_string(bytes[4]));
    // The tag may declare more than was read, so its end is clamped; it is at least 10, so `end -
    // pos` cannot wrap.
    const uint64_t end = std::min<uint64_t>(ID3_TAG_HEADER_BYTES + synchsafe_unmasked(c, 6), bytes.size());
    uint64_t pos = ID3_TAG_HEADER_BYTES;
    while (end - pos >= ID3_FRAME_HEADER_BYTES) {
        const auto at = static_cast<size_t>(pos);
        // Four zero bytes are padding after the last frame. The length is given because a plain
        // literal would end at its first NUL.
        if (c.chars(at, 4) == std::string_view("\0\0\0\0", 4)) break;
        const uint64_t body_at = pos + ID3_FRAME_HEADER_BYTES;
        uint64_t size = u32_big_endian(c, at + 4);
        if (major >= 4) {
            // For 00 00 02 01, major 4 takes 257 and major 3 the plain 513.
            const uint64_t synchsafe = synchsafe_unmasked(c, at + 4);
            if (synchsafe != 0 && synchsafe <= end - body_at) size = synchsafe;
        }
        if (size > end - body_at) break;
        const std::string id = ascii_low_bytes(c.sub(at, 4).span());
        const Bytes body = c.sub(static_cast<size_t>(body_at), static_cast<size_t>(size)).span();
        const std::string size_text = "[" + std::to_string(size) + " bytes]";
        if (!body.empty() && (id == "GEOB" || id == "PRIV")) {
            add_object_frame(rows.add(node, "Frame " + id, size_text), id, body, rows);
        } else if (!body.empty() && (id.starts_with('T') || id == "COMM")) {
            rows.add(node, "Frame " + id, frame_text(id, body));
        } else {
            rows.add(node, "Frame " + id, size_text);
        }
        // Even an empty frame moves `pos` on by its header, so the loop ends.
        pos = body_at + size;
    }
}

}  // namespace pellisar::riff
