#pragma once
// The records a file's adtl lists hold about its cue points besides their labels
// (region lengths, notes, embedded files), carried across a save whose markers were
// edited: a save numbers the cue points afresh by list position, so each record moves
// to the id its marker has now.

#include <cstdint>
#include <vector>

#include "helpers_dsp/wav_codec/wav_chunks.h"

namespace pellisar {

// The records to write after the labels of `markers` (cue ids 1, 2, ... by position),
// from the file's records in file order and the ids of the cue points the markers
// were read from (WaveDocument::source_cue_ids):
// - a record about one of those cue points goes with the first marker that came from
//   it (Marker::source_cue), under that marker's id, in marker order; its labl goes,
//   since the marker's name is its label now; with no such marker (it was deleted) the
//   record goes too;
// - a record about no cue point of the file stays, in file order after them; when
//   its id is one the fresh cue chunk uses, it moves to an id no written record uses,
//   so it describes none of the markers; one too short to hold an id stays as it is.
std::vector<AdtlRecord> records_for_markers(const std::vector<Marker>& markers,
                                            const std::vector<uint32_t>& file_cue_ids,
                                            const std::vector<AdtlRecord>& records);

}  // namespace pellisar
