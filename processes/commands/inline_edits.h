#pragma once
// The commands the dispatcher carries out itself. Each takes the node as the host gave
// it, after the dispatcher's preamble (activation, busy guard, playback stop), and pushes
// at most one undoable step. Refusals are INFO lines that change nothing.

#include <QString>

#include "commands/combine.h"
#include "commands/command_host.h"
#include "commands/process_operations.h"

namespace pellisar {

// Select All through the node window: whole file, every channel. No log line.
void select_all_edit(CommandHost& host, const CommandNode& node);
// The selection's segments (every channel) on the clipboard: "Copied {n} frames.".
void copy_edit(CommandHost& host, const CommandNode& node);
// Cut: copy, then remove the selection (label "Cut"). Delete: remove it ("Delete").
// Trim: keep only the selection ("Trim to Selection") and show the whole new file.
// Without a selection: "{title}: select a region first.".
void cut_edit(CommandHost& host, const CommandNode& node);
void delete_edit(CommandHost& host, const CommandNode& node);
void trim_edit(CommandHost& host, const CommandNode& node);
// The clipboard handed to `combine` (the Combine operation) at the selection start,
// else at the cursor.
void paste_edit(CommandHost& host, const CommandNode& node, const CombineOperation& combine = _prompt_combine);
// A loop of the selection added after the existing ones ("Create Loop"); a range that
// already is a loop adds none.
void loop_create_edit(CommandHost& host, const CommandNode& node);
// Over the edit range: a zero gain on the selected channels ("Silence"), a reversal of
// every channel ("Reverse"), a gain of -1 on the selected channels ("Invert Phase",
// logging "Phase inverted.").
void silence_edit(CommandHost& host, const CommandNode& node);
void reverse_edit(CommandHost& host, const CommandNode& node);
void invert_phase_edit(CommandHost& host, const CommandNode& node);

}  // namespace pellisar
