#pragma once
// Writing an Export Regions batch: each target is a slice of the document (its
// segments cut at the region's edges, no audio copied) streamed into its own file a
// chunk of frames at a time, so the batch needs one chunk of memory whatever the sizes.
// Runs on the job thread and only reads the document. Qt-free.

#include <cstdint>
#include <filesystem>
#include <vector>

#include "common/cancel_token.h"
#include "export_regions/naming/export_constants.h"
#include "export_regions/naming/export_targets.h"
#include "nodes/plan_support/plan_types.h"

namespace pellisar {

class WaveDocument;

// Raises std::system_error ("'{name}' already exists") when something stands at `path`.
void check_export_target_free(const std::filesystem::path& path);

// Writes every target of `doc` in order, in the document's format (same channels, depth
// and sample type, no dither), with its root note and nothing else: no markers, loops
// or carried chunks. A target that appeared since the checks stops the batch before any
// audio is written. The files are written into a staging folder of the writer's own
// beside the targets (common/writer_temporary.h) and moved to their names at the end,
// none over anything that stands there by then; so until the end the folder holds no
// file of the batch, and a batch killed outright leaves nothing that a retry would take
// for a clash. The token is checked before each file, after every chunk and once the
// files are in place; progress gets the batch's fraction done. `written` collects every path the batch placed, in
// order. Any failure or cancellation removes them all (and empties `written`) before it
// passes on; a failed write names its target, never the staging folder. Returns the
// number of files written.
int64_t write_region_files(const WaveDocument& doc, const std::vector<ExportTarget>& targets,
                           const CancelToken& token, const PlanProgress& progress,
                           std::vector<std::filesystem::path>& written,
                           int64_t chunk_frames = EXPORT_CHUNK_FRAMES);

// Removes every path of `written`, ignoring errors, and empties the list.
void remove_export_files(std::vector<std::filesystem::path>& written) noexcept;

}  // namespace pellisar
