#pragma once
// The frames of an ID3v2.3 tag in the ID3v2.4 tag a tag write makes. ID3v2.4 replaced
// some ID3v2.3 frames and dropped others: the replaced ones are written as their
// successors, the dropped ones are left out, so the tag written holds no frame that its
// version does not define.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "nks_tags/payload/id3_carried_frames.h"

namespace pellisar {

// A frame of an ID3v2.3 tag to carry: its id, its status flags already in their
// ID3v2.4 places (the first flag byte), its body.
struct Id3v23Frame {
    std::string id;
    uint8_t status = 0;
    std::span<const uint8_t> body;
};

// Whether ID3v2.4 has no successor for the ID3v2.3 frame `id`: TRDA (recording dates
// as free text), TSIZ (the audio's size, no longer meaningful), RVAD and EQUA (volume
// adjustment and equalisation, whose successors RVA2 and EQU2 hold other values in
// another layout). Such a frame is dropped whatever its form.
bool id3v24_has_no_successor(std::string_view id);

// Appends the ID3v2.4 form of `frames` (in tag order) to `out`, each frame's size
// synchsafe and its format flags cleared, and the ids of the frames left out to
// `out.dropped.undefined`:
// - TYER, TDAT and TIME (year "yyyy", date "DDMM", time "HHMM") become one TDRC,
//   "yyyy", "yyyy-MM-dd" or "yyyy-MM-ddTHH:mm" as far as they read as a real year,
//   date and time, where the first of them used stood, with the year's flags; those not
//   used (a date without a year, a time without a date, a second frame of one id) are
//   left out, and all three when the tag holds a TDRC already.
// - TORY (original release year) becomes TDOR of that year, IPLS (involved people)
//   TIPL of the same body; left out when the year is no year or the tag holds the
//   successor already.
// - The frames of `id3v24_has_no_successor` are left out.
// - Every other frame keeps its id and body.
// The new frames' text is ISO-8859-1. Cost: one pass over the frames, two over their ids.
void append_v24_frames(std::span<const Id3v23Frame> frames, CarriedId3Frames& out);

}  // namespace pellisar
