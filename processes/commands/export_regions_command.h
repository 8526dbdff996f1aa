#pragma once
// Export Regions as the editor runs it: the card over a node's regions, and the export
// of the chosen ones (the refusals first, then every file in one modal job, and none
// left behind when it fails or is cancelled). GUI thread only.

#include <optional>

#include "export_regions/naming/export_targets.h"

namespace pellisar {

class CommandHost;

// Opens the card for the node, or for the active node when absent; INFO "Export
// Regions: open a file first." when there is no loaded document with frames.
void _export_regions_dialog(CommandHost& host, std::optional<int> node_id = std::nullopt);

// Checks the values against the node's regions and folder and writes the files behind
// the modal card; each refusal is one log line and writes nothing.
void _export_regions(CommandHost& host, int node_id, const ExportRegionsValues& values);

}  // namespace pellisar
