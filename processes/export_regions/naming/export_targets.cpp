/*
 * Works out where each region of a batch goes and whether the batch may be written at all.
 * Positions are filtered first, the survivors become targets with a stem and a full path, and
 * those targets are compared with the folder's entries and with one another. Both comparisons use
 * folded names, while messages and paths keep the original letters. Nothing here creates a file;
 * the folder is only listed.
 */
#include "export_regions/naming/export_targets.h"

#include <algorithm>
#include <system_error>

#include "common/writer_temporary.h"
#include "export_regions/naming/export_constants.h"
#include "nodes/wave_document.h"

namespace pellisar {

std::vector<int64_t> valid_region_indices(const std::vector<int64_t>& indices, int64_t count) {
    std::vector<int64_t> valid;
    for (const int64_t i : indices)
        if (i >= 0 && i < count) valid.push_back(i);
    // std::unique drops only neighbouring repeats, so the sort has to come first: {3, 0, 3, 9}
    // with a count of 4 becomes {0, 3}.
    std::sort(valid.begin(), valid.end());
    valid.erase(std::unique(valid.begin(), valid.end()), valid.end());
    return valid;
}

std::string export_extension(const WaveDocument& doc) {
    if (!doc.is_untitled()) {
        const std::string extension = doc.path()->extension().string();
        // A name ending in a bare dot has the extension ".", which counts as none.
        if (extension.size() > 1) return extension;
    }
    return std::string(EXPORT_DEFAULT_EXTENSION);
}

std::string export_timestamp(std::time_t when) {
    std::tm local{};
    localtime_r(&when, &local);
    char text[64] = {};
    const size_t n = std::strftime(text, sizeof text, EXPORT_TIMESTAMP_FORMAT, &local);
    return std::string(text, n);
}

std::vector<ExportTarget> export_targets(const std::vector<Region>& regions, const std::vector<int64_t>& indices,
                                         const std::filesystem::path& folder, std::string_view prefix,
                                         std::string_view stamp, std::string_view extension) {
    std::vector<ExportTarget> targets;
    targets.reserve(indices.size());
    for (const int64_t i : indices) {
        // at() throws std::out_of_range on a bad position; a negative one becomes a huge size_t
        // and throws too.
        const Region& region = regions.at(static_cast<size_t>(i));
        std::string stem = export_region_name(prefix, stamp, i + 1, region.name, extension);
        // The extension is appended, not replaced, so a dot inside the stem survives: "v1.5" gives
        // "v1.5.wav".
        std::filesystem::path path = folder / (stem + std::string(extension));
        targets.push_back({region.start, region.end, std::move(stem), std::move(path)});
    }
    return targets;
}

std::string fold_name(std::string_view name) {
    std::string out(name);
    // Bytes outside A to Z stay as they are, so accented letters that differ in case still count
    // as different names.
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

std::set<std::string> folded_entry_names(const std::filesystem::path& folder) {
    std::set<std::string> names;
    std::error_code error;
    // The error_code overloads end the loop on a failure instead of throwing; names gathered by
    // then are kept.
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (!is_writer_temporary(name)) names.insert(fold_name(name));
    }
    return names;
}

namespace {

std::string trouble_line(const std::vector<std::string>& names, std::string_view why) {
    std::string shown;
    // Five names show the first three and then "…", while the count in the line still says 5.
    for (size_t i = 0; i < names.size() && i < static_cast<size_t>(EXPORT_NAMES_SHOWN); ++i) {
        if (i > 0) shown += ", ";
        shown += names[i];
    }
    if (names.size() > static_cast<size_t>(EXPORT_NAMES_SHOWN)) shown += "\u2026";
    return "Export Regions: " + std::to_string(names.size()) + " file(s) " + std::string(why) + " (" + shown +
           "). Nothing was written.";
}

}  // namespace

std::optional<std::string> export_trouble(const std::vector<ExportTarget>& targets,
                                          const std::set<std::string>& existing) {
    std::vector<std::string> clashes;
    std::vector<std::string> duplicates;
    std::set<std::string> seen;
    for (const ExportTarget& target : targets) {
        const std::string name = target.file_name();
        const std::string folded = fold_name(name);
        if (existing.contains(folded)) clashes.push_back(name);
        // The first holder of a name is not listed: three targets folding to one name give two
        // duplicates.
        if (!seen.insert(folded).second) duplicates.push_back(name);
    }
    if (!clashes.empty()) return trouble_line(clashes, "already exist");
    if (!duplicates.empty()) return trouble_line(duplicates, "would collide with each other");
    return std::nullopt;
}

}  // namespace pellisar
