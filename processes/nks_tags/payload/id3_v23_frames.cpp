#include "nks_tags/payload/id3_v23_frames.h"

#include <algorithm>
#include <array>
#include <optional>

#include "helpers_dsp/wav_codec/byte_writer.h"
#include "nks_tags/payload/id3_chunk.h"

namespace pellisar {
namespace {

constexpr uint8_t ID3_ENCODING_LATIN1 = 0;
constexpr uint8_t ID3_ENCODING_UTF16_BOM = 1;
constexpr uint8_t ID3_ENCODING_UTF16_BE = 2;
constexpr uint8_t ID3_ENCODING_UTF8 = 3;

bool is_recording_time_part(std::string_view id) { return id == "TYER" || id == "TDAT" || id == "TIME"; }

// The first string of a text frame's body when it is ASCII throughout, in any of the
// text encodings; none otherwise.
std::optional<std::string> id3_ascii_text(std::span<const uint8_t> body) {
    if (body.empty()) return std::nullopt;
    const uint8_t encoding = body[0];
    std::span<const uint8_t> rest = body.subspan(1);
    std::string text;
    if (encoding == ID3_ENCODING_LATIN1 || encoding == ID3_ENCODING_UTF8) {
        for (const uint8_t byte : rest) {
            if (byte == 0) break;
            if (byte >= 0x80) return std::nullopt;
            text += static_cast<char>(byte);
        }
        return text;
    }
    if (encoding != ID3_ENCODING_UTF16_BOM && encoding != ID3_ENCODING_UTF16_BE) return std::nullopt;
    bool big_endian = encoding == ID3_ENCODING_UTF16_BE;
    if (encoding == ID3_ENCODING_UTF16_BOM) {
        if (rest.size() < 2 || !((rest[0] == 0xFF && rest[1] == 0xFE) || (rest[0] == 0xFE && rest[1] == 0xFF)))
            return std::nullopt;
        big_endian = rest[0] == 0xFE;
        rest = rest.subspan(2);
    }
    for (size_t i = 0; i < rest.size(); i += 2) {
        if (rest.size() - i < 2) return std::nullopt;  // half a code unit
        const auto unit = static_cast<uint16_t>(big_endian ? rest[i] << 8 | rest[i + 1] : rest[i + 1] << 8 | rest[i]);
        if (unit == 0) break;
        if (unit >= 0x80) return std::nullopt;
        text += static_cast<char>(unit);
    }
    return text;
}

// The four digits a year, a "DDMM" date or an "HHMM" time is written in, or none.
std::optional<std::string> id3_four_digits(std::span<const uint8_t> body) {
    const std::optional<std::string> text = id3_ascii_text(body);
    if (!text || text->size() != 4 || !std::all_of(text->begin(), text->end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    return text;
}

int id3_two_digits(const std::string& text, size_t at) { return (text[at] - '0') * 10 + (text[at + 1] - '0'); }

int days_in_month(int year, int month) {
    constexpr std::array<int, 12> DAYS = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : DAYS[static_cast<size_t>(month - 1)];
}

// The TDRC that a tag's TYER, TDAT and TIME make, and the frames it is made of.
struct RecordingTime {
    std::string text;          // empty: no TDRC
    std::vector<size_t> used;  // in tag order: the TDRC stands where the first stood
    uint8_t status = 0;        // the year's
};

std::optional<size_t> first_frame_of(std::span<const Id3v23Frame> frames, std::string_view id) {
    const auto at = std::find_if(frames.begin(), frames.end(), [id](const Id3v23Frame& f) { return f.id == id; });
    if (at == frames.end()) return std::nullopt;
    return static_cast<size_t>(at - frames.begin());
}

// The year alone, the year and a real date, or those and a real time: as much as
// reads, in ISO 8601. Seconds are not made up: TIME holds none.
RecordingTime recording_time(std::span<const Id3v23Frame> frames) {
    RecordingTime made;
    if (first_frame_of(frames, "TDRC")) return made;
    const std::optional<size_t> year_at = first_frame_of(frames, "TYER");
    const std::optional<std::string> year = year_at ? id3_four_digits(frames[*year_at].body) : std::nullopt;
    if (!year) return made;
    made.text = *year;
    made.used = {*year_at};
    made.status = frames[*year_at].status;
    const std::optional<size_t> date_at = first_frame_of(frames, "TDAT");
    const std::optional<std::string> date = date_at ? id3_four_digits(frames[*date_at].body) : std::nullopt;
    const int day = date ? id3_two_digits(*date, 0) : 0;
    const int month = date ? id3_two_digits(*date, 2) : 0;
    if (date && month >= 1 && month <= 12 && day >= 1 && day <= days_in_month(std::stoi(*year), month)) {
        made.text += "-" + date->substr(2, 2) + "-" + date->substr(0, 2);
        made.used.push_back(*date_at);
        const std::optional<size_t> time_at = first_frame_of(frames, "TIME");
        const std::optional<std::string> time = time_at ? id3_four_digits(frames[*time_at].body) : std::nullopt;
        if (time && id3_two_digits(*time, 0) <= 23 && id3_two_digits(*time, 2) <= 59) {
            made.text += "T" + time->substr(0, 2) + ":" + time->substr(2, 2);
            made.used.push_back(*time_at);
        }
    }
    std::sort(made.used.begin(), made.used.end());
    return made;
}

// An ID3v2.4 frame: `id`, the synchsafe size of `body`, the status flags and no format
// flags, `body`.
void append_v24_frame(std::vector<uint8_t>& out, std::string_view id, uint8_t status, std::span<const uint8_t> body) {
    append_chars(out, id);
    append_bytes(out, synchsafe_bytes(body.size()));
    out.push_back(status);
    out.push_back(0);
    append_bytes(out, body);
}

void append_text_frame(CarriedId3Frames& out, std::string_view id, uint8_t status, const std::string& text) {
    std::vector<uint8_t> body{ID3_ENCODING_LATIN1};
    append_chars(body, text);
    append_v24_frame(out.bytes, id, status, body);
    out.ids.emplace_back(id);
}

void append_as_is(CarriedId3Frames& out, std::string_view id, const Id3v23Frame& frame) {
    append_v24_frame(out.bytes, id, frame.status, frame.body);
    out.ids.emplace_back(id);
}

}  // namespace

bool id3v24_has_no_successor(std::string_view id) {
    return id == "TRDA" || id == "TSIZ" || id == "RVAD" || id == "EQUA";
}

void append_v24_frames(std::span<const Id3v23Frame> frames, CarriedId3Frames& out) {
    const RecordingTime time = recording_time(frames);
    bool release_time_held = first_frame_of(frames, "TDOR").has_value();
    bool people_held = first_frame_of(frames, "TIPL").has_value();
    for (size_t i = 0; i < frames.size(); ++i) {
        const Id3v23Frame& frame = frames[i];
        const auto drop = [&] { add_dropped_id(out.dropped.undefined, frame.id); };
        if (id3v24_has_no_successor(frame.id)) {
            drop();
        } else if (is_recording_time_part(frame.id)) {
            if (std::find(time.used.begin(), time.used.end(), i) == time.used.end()) drop();
            else if (i == time.used.front()) append_text_frame(out, "TDRC", time.status, time.text);
        } else if (frame.id == "TORY") {
            const std::optional<std::string> year = id3_four_digits(frame.body);
            if (year && !release_time_held) {
                append_text_frame(out, "TDOR", frame.status, *year);
                release_time_held = true;
            } else {
                drop();
            }
        } else if (frame.id == "IPLS") {
            // The same pairs of texts in the same encodings, which mean the same in both.
            if (!people_held) {
                append_as_is(out, "TIPL", frame);
                people_held = true;
            } else {
                drop();
            }
        } else {
            append_as_is(out, frame.id, frame);
        }
    }
}

}  // namespace pellisar
