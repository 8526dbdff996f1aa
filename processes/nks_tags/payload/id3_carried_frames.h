#pragma once
// The frames a tag write carries from a file's own ID3 tag into the tag it writes, and
// those it leaves out: what reading the file's tag (id3_frames.h) and converting an
// ID3v2.3 tag's frames (id3_v23_frames.h) both produce.

#include <cstdint>
#include <string>
#include <vector>

namespace pellisar {

// The frames of a file's tag that the tag written leaves out, by why, each id once and
// in tag order. Every id is four letters A-Z or digits: nothing else reads as a frame.
struct DroppedId3Frames {
    // ID3v2.3 frames that ID3v2.4 does not define and that were not written as their
    // ID3v2.4 successor (id3_v23_frames.h).
    std::vector<std::string> undefined;
    // Frames whose tag-alter-preservation flag says to discard them when the tag is
    // altered, as a tag write does.
    std::vector<std::string> discarded;

    bool empty() const { return undefined.empty() && discarded.empty(); }
    bool operator==(const DroppedId3Frames&) const = default;
};

// `id` added to `ids` unless it is there already.
void add_dropped_id(std::vector<std::string>& ids, const std::string& id);

// Whole ID3v2.4 frames, headers included, back to back, and their ids in tag order;
// and the frames of the tag left out.
struct CarriedId3Frames {
    std::vector<uint8_t> bytes;
    std::vector<std::string> ids;
    DroppedId3Frames dropped;
};

}  // namespace pellisar
