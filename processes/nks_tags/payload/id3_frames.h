#pragma once
// The frames of a file's own ID3 tag other than the NKS frame: a tag write carries them
// into the tag it writes, so a title or an artist that another program put into the
// "id3 " chunk survives it.

#include <cstdint>
#include <span>
#include <string>

#include "nks_tags/payload/id3_carried_frames.h"

namespace pellisar {

// The frames of the ID3 tag at the start of `body` (an "id3 " chunk's payload as read;
// `capped` when the read stopped short of the chunk's end) other than GEOB frames that
// hold NKS_MARKER: an ID3v2.4 frame as it stands, the frames of an ID3v2.3 tag in their
// ID3v2.4 form (id3_v23_frames.h: the header written the 2.4 way, the frames 2.4
// replaced written as their successors, the ones it has no place for dropped). A frame
// flagged to be discarded when its tag is altered is dropped, since the write alters
// the tag and this editor does not read the frames it carries; one flagged to be
// discarded when the file is altered stays, since the write leaves the audio as it is.
// A body without an ID3v2 header holds none, and neither does padding. Raises NksError,
// naming `file_name` and the tag, when the tag holds frames that cannot be carried so:
// a version other than 2.3 and 2.4, an unsynchronised tag, a 2.3 frame it would carry
// that is compressed, encrypted or grouped, frames that do not read as frames or are
// cut short, or frames past the bytes read. Cost: one pass over the body.
CarriedId3Frames foreign_id3_frames(std::span<const uint8_t> body, bool capped, const std::string& file_name);

}  // namespace pellisar
