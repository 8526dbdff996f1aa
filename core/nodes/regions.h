#pragma once
// Regions between a document's markers, and the file-name stems their exported
// files get. Pure functions of the marker list and text; nothing reads audio.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/core_constants.h"

namespace pellisar {

class WaveDocument;

// A half-open frame range and the name of the marker standing at its start (empty
// when none names it).
struct Region {
    int64_t start = 0;
    int64_t end = 0;
    std::string name;

    bool operator==(const Region&) const = default;
};

// The stretches into which the markers divide [0, frames): edges at 0, at every
// marker frame strictly inside the file and at frames; each region is named by the
// marker at its start (the later in the list when two share a frame). No frames, or
// an absent document, give an empty list. Cost: a sort of the markers.
std::vector<Region> regions_from_markers(const WaveDocument* doc);
std::vector<Region> regions_from_markers(const WaveDocument& doc);

// `text` with every character of EXPORT_UNSAFE_CHARS and every control character (C0,
// DEL, C1) turned into a space,
// runs of white space of any kind (Unicode spaces included) collapsed to one space,
// and dots and spaces stripped from both ends. Absent counts as empty.
std::string _safe_name(std::optional<std::string_view> text);

// The stem of the exported file of region `number` (counted from 1): the safe
// prefix, the timestamp text as given and the safe marker name (or the number
// zero-padded to EXPORT_INDEX_DIGITS when the name is empty), empty parts left out,
// joined by single spaces, then cut to EXPORT_NAME_MAX characters and to the bytes
// that leave room for `extension` within EXPORT_NAME_BYTES_MAX, never inside a UTF-8
// sequence, and stripped of dots and spaces at its ends again after the cut.
std::string export_region_name(std::string_view prefix, std::string_view timestamp, int64_t number,
                               std::string_view marker_name,
                               std::string_view extension = EXPORT_DEFAULT_EXTENSION);

// `export_region_name` of every region (numbered from 1) made distinct: a stem that
// an earlier region already took (ASCII letter case ignored, for file systems that
// ignore it) gets " 2", " 3", … appended, the stem cut so the whole still fits both
// caps. Cost: linear in the regions, plus the rare retries of a collision.
std::vector<std::string> export_region_names(std::string_view prefix, std::string_view timestamp,
                                             const std::vector<Region>& regions,
                                             std::string_view extension = EXPORT_DEFAULT_EXTENSION);

}  // namespace pellisar
