#include "nks_tags/payload/id3_frames.h"

#include <algorithm>
#include <optional>
#include <string_view>

#include "helpers_dsp/wav_codec/byte_cursor.h"
#include "helpers_dsp/wav_codec/byte_writer.h"
#include "nks_tags/payload/id3_chunk.h"
#include "nks_tags/payload/id3_v23_frames.h"
#include "nks_tags/payload/nks_tags.h"

namespace pellisar {
namespace {

constexpr size_t ID3_FRAME_ID_SIZE = 4;
constexpr uint8_t ID3_TAG_UNSYNCHRONISED = 0x80;
constexpr uint8_t ID3_TAG_EXTENDED_HEADER = 0x40;
// An ID3v2.3 frame's second flag byte: compression, encryption, grouping.
constexpr uint8_t ID3V23_FORMAT_FLAGS = 0xE0;
// An ID3v2.3 frame's first flag byte holds the three status flags in its top bits;
// ID3v2.4 keeps them one bit lower.
constexpr uint8_t ID3V23_STATUS_FLAGS = 0xE0;
// The status flag "tag alter preservation": set, the frame is to be discarded when its
// tag is altered and the program does not know the frame.
constexpr uint8_t ID3V23_DISCARD_ON_TAG_ALTER = 0x80;
constexpr uint8_t ID3V24_DISCARD_ON_TAG_ALTER = 0x40;
// The extended header's size of an ID3v2.3 tag does not count its own 4 bytes.
constexpr size_t ID3V23_EXTENDED_SIZE_FIELD = 4;

uint32_t id3_big_endian(const ByteCursor& c, size_t at) {
    const std::span<const uint8_t> b = c.sub(at, 4).span();
    return uint32_t{b[0]} << 24 | uint32_t{b[1]} << 16 | uint32_t{b[2]} << 8 | uint32_t{b[3]};
}

// A synchsafe number, or none when a byte has its top bit set.
std::optional<uint32_t> id3_synchsafe(const ByteCursor& c, size_t at) {
    const std::span<const uint8_t> b = c.sub(at, 4).span();
    if (std::any_of(b.begin(), b.end(), [](uint8_t byte) { return byte & 0x80; })) return std::nullopt;
    return uint32_t{b[0]} << 21 | uint32_t{b[1]} << 14 | uint32_t{b[2]} << 7 | uint32_t{b[3]};
}

bool is_id3_frame_id(std::string_view id) {
    return std::all_of(id.begin(), id.end(), [](char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); });
}

bool holds_nks_marker(std::span<const uint8_t> bytes) {
    const auto* marker = reinterpret_cast<const uint8_t*>(NKS_MARKER.data());
    return std::search(bytes.begin(), bytes.end(), marker, marker + NKS_MARKER.size()) != bytes.end();
}

bool all_zero(std::span<const uint8_t> bytes) {
    return std::all_of(bytes.begin(), bytes.end(), [](uint8_t b) { return b == 0; });
}

// One tag's frames walked one by one, each frame other than the NKS one carried.
class ForeignFrameWalk {
public:
    ForeignFrameWalk(std::span<const uint8_t> body, bool capped, const std::string& file_name)
        : _tag(body), _capped(capped), _file_name(file_name) {}

    CarriedId3Frames run() {
        if (_tag.size() < ID3_TAG_HEADER_SIZE || _tag.chars(0, 3) != "ID3") return {};
        const std::span<const uint8_t> b = _tag.span();
        _major = b[3];
        _tag_name = "ID3v2." + std::to_string(_major) + "." + std::to_string(b[4]);
        const std::optional<uint32_t> tag_size = id3_synchsafe(_tag, 6);
        if (!tag_size) refuse("its size is not written as ID3 sizes are");
        _declared_end = ID3_TAG_HEADER_SIZE + uint64_t{*tag_size};
        _end = static_cast<size_t>(std::min<uint64_t>(_declared_end, _tag.size()));
        const std::span<const uint8_t> frames = _tag.span().subspan(ID3_TAG_HEADER_SIZE, _end - ID3_TAG_HEADER_SIZE);
        if (all_zero(frames)) return {};
        if (_major != 3 && _major != 4) refuse("this editor carries the frames of ID3v2.3 and ID3v2.4 tags only");
        if (b[5] & ID3_TAG_UNSYNCHRONISED) refuse("it is unsynchronised");
        walk_frames((b[5] & ID3_TAG_EXTENDED_HEADER) ? after_extended_header() : ID3_TAG_HEADER_SIZE);
        if (_major == 3) append_v24_frames(_v23_frames, _carried);
        return std::move(_carried);
    }

private:
    [[noreturn]] void refuse(const std::string& reason) const {
        throw NksError(_file_name + " holds an " + _tag_name +
                       " tag with frames NKS Tags cannot carry into the tag it writes (" + reason +
                       "); writing would drop them, so the file was left as it is.");
    }

    size_t after_extended_header() const {
        if (_end - ID3_TAG_HEADER_SIZE < 4) refuse("its extended header runs past the tag");
        uint64_t size = 0;
        if (_major == 3) {
            size = ID3V23_EXTENDED_SIZE_FIELD + uint64_t{id3_big_endian(_tag, ID3_TAG_HEADER_SIZE)};
        } else {
            const std::optional<uint32_t> synchsafe = id3_synchsafe(_tag, ID3_TAG_HEADER_SIZE);
            if (!synchsafe) refuse("its extended header's size is not written as ID3 sizes are");
            size = *synchsafe;
        }
        if (size > _end - ID3_TAG_HEADER_SIZE) refuse("its extended header runs past the tag");
        return ID3_TAG_HEADER_SIZE + static_cast<size_t>(size);
    }

    void walk_frames(size_t pos) {
        while (_end - pos >= ID3_FRAME_HEADER_SIZE) {
            // Padding: zero bytes up to the end of the tag.
            if (_tag.span()[pos] == 0) return;
            const std::optional<size_t> next = take_frame(pos);
            if (!next) return;
            pos = *next;
        }
        if (_capped && _declared_end > _tag.size())
            refuse("its frames run past the " + std::to_string(_tag.size()) + " bytes this editor reads of a tag");
    }

    // The frame at `pos`; where the next one starts, or none when this was the NKS frame
    // cut short, after which nothing is left to carry.
    std::optional<size_t> take_frame(size_t pos) {
        const std::string id(_tag.chars(pos, ID3_FRAME_ID_SIZE));
        if (!is_id3_frame_id(id)) refuse("its frames do not read as " + _tag_name + " frames");
        const std::optional<uint32_t> size =
            _major == 4 ? id3_synchsafe(_tag, pos + 4) : std::optional<uint32_t>(id3_big_endian(_tag, pos + 4));
        if (!size) refuse("the size of its frame " + id + " is not written as ID3 sizes are");
        const size_t body_at = pos + ID3_FRAME_HEADER_SIZE;
        const std::span<const uint8_t> rest = _tag.span().subspan(body_at, _end - body_at);
        const bool nks_frame = id == "GEOB" && holds_nks_marker(rest.first(std::min<size_t>(*size, rest.size())));
        if (*size > rest.size()) {
            if (nks_frame) return std::nullopt;
            refuse(_capped && _declared_end > _tag.size()
                       ? "its frame " + id + " lies past the " + std::to_string(_tag.size()) +
                             " bytes this editor reads of a tag"
                       : "its frame " + id + " is cut short");
        }
        const size_t next = body_at + *size;
        if (!nks_frame) carry(id, pos, rest.first(*size));
        return next;
    }

    // A frame goes into the tag written unless its tag-alter flag says to discard it:
    // the write alters the tag, and to this editor every frame but its own is unknown.
    void carry(const std::string& id, size_t pos, std::span<const uint8_t> frame_body) {
        const std::span<const uint8_t> flags = _tag.span().subspan(pos + 8, 2);
        if (flags[0] & (_major == 4 ? ID3V24_DISCARD_ON_TAG_ALTER : ID3V23_DISCARD_ON_TAG_ALTER)) {
            add_dropped_id(_carried.dropped.discarded, id);
            return;
        }
        if (_major == 4) {
            append_bytes(_carried.bytes, _tag.span().subspan(pos, ID3_FRAME_HEADER_SIZE + frame_body.size()));
            _carried.ids.push_back(id);
            return;
        }
        // A frame that goes anyway need not be read.
        if ((flags[1] & ID3V23_FORMAT_FLAGS) && !id3v24_has_no_successor(id))
            refuse("its frame " + id + " is compressed, encrypted or grouped");
        _v23_frames.push_back({id, static_cast<uint8_t>((flags[0] & ID3V23_STATUS_FLAGS) >> 1), frame_body});
    }

    ByteCursor _tag;
    bool _capped;
    const std::string& _file_name;
    uint8_t _major = 0;
    std::string _tag_name;
    uint64_t _declared_end = 0;
    size_t _end = 0;
    std::vector<Id3v23Frame> _v23_frames;  // of a 2.3 tag, turned into 2.4 frames at its end
    CarriedId3Frames _carried;
};

}  // namespace

CarriedId3Frames foreign_id3_frames(std::span<const uint8_t> body, bool capped, const std::string& file_name) {
    return ForeignFrameWalk(body, capped, file_name).run();
}

}  // namespace pellisar
