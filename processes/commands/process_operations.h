#pragma once
// The operations whose cards and appliers come with the processes still to be built
// (the level family's are in level_processes.h). Each takes the host,
// the node id and, where it acts on a range, the edit range fixed when the command was
// given; the dispatcher reaches them through the operation table's keys. Each does
// nothing yet and says nothing.

#include <cstdint>
#include <functional>
#include <vector>

#include <QString>

#include "sample_store/segment.h"

namespace pellisar {

class CommandHost;

void _prompt_find_loop(CommandHost& host, int node_id, int64_t a, int64_t b);
// Whole-file operations.
void _export_regions_dialog(CommandHost& host, int node_id);
// Combine `segments` (of `sample_rate` and `channels`) into the node at `frame`;
// `origin` names the command ("Paste").
void _prompt_combine(CommandHost& host, int node_id, int64_t frame, std::vector<Segment> segments,
                     int64_t sample_rate, int channels, const QString& origin);
// The shape of _prompt_combine, for the commands that hand on to it.
using CombineOperation = std::function<void(CommandHost&, int node_id, int64_t frame, std::vector<Segment> segments,
                                            int64_t sample_rate, int channels, const QString& origin)>;
// The process card of `key` over [a, b), whose Apply calls that key's applier.
void _show_process_dialog(CommandHost& host, int node_id, const QString& key, int64_t a, int64_t b);
// The shape of _show_process_dialog.
using CardOpener = std::function<void(CommandHost&, int node_id, const QString& key, int64_t a, int64_t b)>;
// That overload by name, beside the card entry of the same name that takes a spec.
inline constexpr void (*card_key_opener)(CommandHost&, int, const QString&, int64_t, int64_t) = _show_process_dialog;

}  // namespace pellisar
