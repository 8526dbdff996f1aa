#pragma once
// The node menu's "NKS Tags…": the tag card of the node's saved file, and its Write to
// File, which rewrites the file and opens it again in the node's place. The card works
// on the file on disk, so a document with unsaved edits cannot open it, and the same
// tests run again when the user writes: nothing edited while the card was up is lost
// to the re-open. GUI thread only.

#include <filesystem>

#include "nks_tags/payload/nks_tags.h"

namespace pellisar {

class CommandHost;

// Refuses, in this order: nothing for a node that is gone or still loading; WARN "NKS
// Tags needs the msgpack package: {reason}" without the codec; INFO "{label}: save the
// file first — NKS tags are written to what is on disk." without a file on disk; INFO
// "{label}: save your edits first — tags are written to the file, and it would no longer
// match what you see." with unsaved edits; the busy guard titled "NKS Tags". Otherwise
// the card over the host's window, its Write to File bound to this node and this file.
void _show_nks_tags(CommandHost& host, int node_id);

// The card's Write to File: nothing for a node that is gone; the busy guard and the
// unsaved-edits test again (after ending a take or playback on the document, so a take
// counts as an edit); then `write_nks` (a failure is ERROR "Could not write NKS tags:
// {error}" and leaves the file as it was), the file opened again where the node stood,
// and INFO "NKS tags written to {file name}: {t} type(s), {c} character(s)." after a
// write, followed, when the new tag left frames of the file's own ID3 tag out, by INFO
// "NKS Tags dropped ID3 frames of {file name}: {ids} (not defined in ID3v2.4); {ids}
// (marked to be discarded when the tag changes)." with the groups that have frames.
void _write_nks_tags(CommandHost& host, int node_id, const std::filesystem::path& path, const NksTags& tags);

}  // namespace pellisar
