#pragma once
// The node menu's "RIFF Reader…": the chunk report of the node's file as saved on disk.
// No busy guard and no test for unsaved edits: the card reads only the file and says
// that unsaved edits are not in it. GUI thread only.

namespace pellisar {

class CommandHost;

// Nothing for a node that is gone or still loading; INFO "{label}: save the file first —
// the RIFF Reader inspects what is on disk." without a file on disk; otherwise the card
// over the host's window and INFO "RIFF Reader: {file name}".
void _show_riff_reader(CommandHost& host, int node_id);

}  // namespace pellisar
