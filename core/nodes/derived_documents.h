#pragma once
// Documents made without a file: the empty document behind New Audio File and the
// untitled document over a range of another document (a selection dragged out, a
// region being exported). Both are built on a load or job thread; neither copies audio.

#include <cstdint>
#include <string>

#include "nodes/wave_document.h"

namespace pellisar {

// A new untitled document of zero frames whose format (no channel mask, not
// extensible) says `sample_rate`, `channels`, `bit_depth` and `is_float`, so a save
// writes that format even while it is empty. Raises std::invalid_argument for a rate
// below 1, a channel count outside 1 … 65535, or a depth the writer cannot write
// (PCM 8, 16, 24, 32; float 32, 64).
WaveDocumentPtr blank_document(int64_t sample_rate, int channels, int bit_depth, bool is_float,
                               const std::string& name);

// A new untitled document over the source's [max(0, start), min(frames, end)) on
// every channel (the source's segments cut at the edges: no sample is copied), with
// the source's rate, a copy of its format record and INFO fields, and `name` as its
// untitled name; loops, markers, root note and extra chunks are not carried. Start at
// or after end gives 0 frames. Reads only one snapshot of the source's content, so
// it may run on a worker while the GUI thread edits the source.
WaveDocumentPtr document_from_selection(const WaveDocument& source, int64_t start, int64_t end,
                                        const std::string& name);

}  // namespace pellisar
