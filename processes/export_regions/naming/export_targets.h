#pragma once
// What an Export Regions batch writes and the refusals checked before anything is
// written: the files' names from the regions and the card's values, the names that
// clash with the folder's files or with each other (letter case aside, as the file
// systems that ignore it would see them), and the stamp. Qt-free.

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "nodes/regions.h"

namespace pellisar {

class WaveDocument;

// The card's values: the selected regions' zero-based positions (ascending), the folder
// and prefix fields trimmed, and the Add timestamp box.
struct ExportRegionsValues {
    std::vector<int64_t> indices;
    std::string folder;
    std::string prefix;
    bool timestamp = false;

    bool operator==(const ExportRegionsValues&) const = default;
};

// One file of the batch: the region it holds and where it goes.
struct ExportTarget {
    int64_t start = 0;
    int64_t end = 0;
    std::string stem;  // the file name without its extension
    std::filesystem::path path;

    std::string file_name() const { return path.filename().string(); }
};

// The indices that are positions in a list of `count` regions, ascending, each once.
std::vector<int64_t> valid_region_indices(const std::vector<int64_t>& indices, int64_t count);

// The extension of the exported files: that of the document's file in its own letter
// case (".WAV" stays), or ".wav" for an untitled document or a file without one.
std::string export_extension(const WaveDocument& doc);

// `when` in local time as EXPORT_TIMESTAMP_FORMAT ("20240102-030405").
std::string export_timestamp(std::time_t when);

// The files of `indices` (valid positions in `regions`, ascending): each named by
// export_region_name (prefix, stamp, position + 1, the region's name) plus `extension`,
// in `folder`.
std::vector<ExportTarget> export_targets(const std::vector<Region>& regions, const std::vector<int64_t>& indices,
                                         const std::filesystem::path& folder, std::string_view prefix,
                                         std::string_view stamp, std::string_view extension);

// `name` with ASCII letters lower-cased: the form in which names are compared.
std::string fold_name(std::string_view name);

// The folded names of every entry of `folder` but the writers' own temporaries; empty
// when it cannot be listed.
std::set<std::string> folded_entry_names(const std::filesystem::path& folder);

// Why the batch must not be written, as its WARN line: "Export Regions: {count} file(s)
// {why} ({shown}). Nothing was written.", where the clashes (targets whose folded name is
// among `existing`) come before the duplicates (targets whose folded name an earlier
// target of the batch already took), and shown is the first EXPORT_NAMES_SHOWN file
// names joined by ", " followed by "…" when there are more. Nothing when the batch is free.
std::optional<std::string> export_trouble(const std::vector<ExportTarget>& targets,
                                          const std::set<std::string>& existing);

}  // namespace pellisar
