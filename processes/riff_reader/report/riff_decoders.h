#pragma once
// The decoders of the chunks the report knows. Each fills a chunk's row (its value and
// the rows below it) from the chunk's bytes as read, never reads past them, and adds
// its rows through the report's budget. Malformed bytes may make one raise
// (std::out_of_range from the cursor); the walk reports that below the chunk row.

#include <cstdint>
#include <string>

#include "riff_reader/report/riff_node.h"
#include "riff_reader/report/riff_text.h"

namespace pellisar::riff {

void _decode_fmt(Node& node, Bytes bytes, RowBudget& rows);
void _decode_smpl(Node& node, Bytes bytes, RowBudget& rows);
void _decode_cue(Node& node, Bytes bytes, RowBudget& rows);
void _decode_inst(Node& node, Bytes bytes, RowBudget& rows);
void _decode_bext(Node& node, Bytes bytes, RowBudget& rows);
void _decode_list(Node& node, Bytes bytes, RowBudget& rows);
void _decode_id3(Node& node, Bytes bytes, RowBudget& rows);
void _decode_unknown(Node& node, Bytes bytes, uint32_t declared_size, RowBudget& rows);

// Picks the decoder by the id's exact bytes and the declared size, as a table:
// "fmt " from 16 bytes, "smpl" from 36, "cue " from 4, "inst" from 7, "LIST" from 4,
// "bext", "ID3 " and "id3 " at any size; everything else (and those ids when
// shorter) goes to `_decode_unknown`.
void decode_chunk(Node& node, const std::string& id, uint32_t declared_size, Bytes bytes, RowBudget& rows);

// The "⚠ Pad byte missing" row under `row`, the chunk of odd `size` whose writer left its
// pad byte out; `next` names what starts right after its last byte ("chunk",
// "sub-chunk").
void add_pad_missing_row(RowBudget& rows, Node& row, uint32_t size, const std::string& next);

// The name of a WAVE format tag ("PCM", "IEEE float", ..., "format code {tag}").
std::string _fmt_tag_name(uint32_t tag);

}  // namespace pellisar::riff
