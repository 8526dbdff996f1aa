/*
 * Exports a document's marker regions as separate files into a chosen folder. The dialog shows the
 * regions, and its Apply builds them again from the markers, checks the picks, the folder and the
 * whole set of targets, and only then starts a modal job that writes. A small locked object shared
 * by the job and the command makes sure that an export reported as cancelled or failed has its
 * placed files removed, whichever side finishes last.
 */
#include "commands/export_regions_command.h"

#include <ctime>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "app_constants/services_constants.h"
#include "commands/command_host.h"
#include "export_regions/export_regions_card.h"
#include "export_regions/naming/region_files.h"
#include "helpers_app/duration_text.h"
#include "helpers_app/path_text.h"
#include "nodes/regions.h"
#include "settings/settings_keys.h"

namespace pellisar {
namespace {

const QString EXPORT_TITLE = QStringLiteral("Export Regions");

QString export_regions_text(const std::string& text) { return QString::fromStdString(text); }

QString start_folder(const CommandHost& host, const CardPlace& place) {
    // The type is tested before the conversion, because get<std::string> throws on a JSON value
    // that is not a string. Anything else counts as no stored folder, and the user folder is used.
    const nlohmann::ordered_json stored = host._get_setting(SETTING_LAST_EXPORT_DIR, "");
    const std::string last = stored.is_string() ? stored.get<std::string>() : std::string();
    if (!last.empty()) return export_regions_text(last);
    return export_regions_text(place.user_folder.string());
}

bool is_folder(const std::string& folder) {
    std::error_code error;
    // With an error code passed in, is_directory answers false for a path it cannot examine
    // instead of throwing.
    return !folder.empty() && std::filesystem::is_directory(std::filesystem::path(folder), error);
}

// The files a batch placed, between the job that placed them and the command that says
// what became of the export. Once the command takes the export as cancelled or failed,
// the files go, whichever of the two gets there last: the job may end after the Cancel
// that the command already reported, or after the editor stopped waiting for it.
class PlacedFiles {
public:
    // The job's end, with every file it placed (job thread).
    void placed(std::vector<std::filesystem::path> written) {
        // Storing the list and testing `_dropped` happen under one lock. If drop() came first, the
        // files go here; if not, the list waits for a possible drop(). Without the lock each side
        // could miss the other's flag and the files would stay.
        const std::scoped_lock lock(_lock);
        _written = std::move(written);
        _job_ended = true;
        if (_dropped) remove_export_files(_written);
    }
    // The export did not succeed (GUI thread).
    void drop() {
        const std::scoped_lock lock(_lock);
        _dropped = true;
        // While the job is still running the list is empty and only the flag is set; placed() then
        // does the removal.
        if (_job_ended) remove_export_files(_written);
    }

private:
    // Guards the three fields below, which the job thread and the GUI thread both touch.
    std::mutex _lock;
    std::vector<std::filesystem::path> _written;
    bool _job_ended = false;
    bool _dropped = false;
};

}  // namespace

void _export_regions_dialog(CommandHost& host, std::optional<int> node_id) {
    // Without an id the active node is meant. No active node, a node that is not found and an
    // empty file all end in the same message.
    if (!node_id) node_id = host.active_node_id();
    const std::optional<CommandNode> node = node_id ? host._find_node(*node_id) : std::nullopt;
    if (!node || node->doc->frames() <= 0) {
        host._log(EXPORT_TITLE + QStringLiteral(": open a file first."));
        return;
    }
    const int id = node->node_id;
    const int64_t rate = node->doc->sample_rate();
    const std::string mode = host._time_mode(id).toStdString();
    // The card keeps this function and calls it for its own texts, so rate and mode are captured
    // by value. An empty mode leaves the choice of format to fmt_duration's default.
    FrameText time_text = [rate, mode](int64_t frame) {
        return export_regions_text(mode.empty() ? fmt_duration(frame, rate) : fmt_duration(frame, rate, mode));
    };
    const CardPlace place = host._card_place();
    show_export_regions(
        place.parent, regions_from_markers(*node->doc), rate, std::move(time_text), start_folder(host, place),
        [&host, id](const ExportRegionsValues& values) { _export_regions(host, id, values); }, place.blur_target,
        host._lifetime());
}

void _export_regions(CommandHost& host, int node_id, const ExportRegionsValues& values) {
    const std::optional<CommandNode> node = host._find_node(node_id);
    if (!node) return;
    if (host._block_if_busy(node_id, EXPORT_TITLE)) return;
    const WaveDocumentPtr doc = node->doc;
    const std::vector<Region> regions = regions_from_markers(*doc);
    // The card's picks are checked against the number of regions just rebuilt from the markers,
    // not against the list the card was opened with.
    const std::vector<int64_t> indices = valid_region_indices(values.indices, static_cast<int64_t>(regions.size()));
    if (indices.empty()) {
        host._log(EXPORT_TITLE + QStringLiteral(": nothing was selected."));
        return;
    }
    const QString warn = QString::fromLatin1(LOG_LEVEL_WARN);
    if (!is_folder(values.folder)) {
        const QString name = printable_text(export_regions_text(values.folder));
        host._log(EXPORT_TITLE + QStringLiteral(": '%1' is not a folder.").arg(name), warn);
        return;
    }
    const std::filesystem::path folder(values.folder);
    // Taken once for the batch, so every file carries the same stamp even if writing runs over
    // into the next second.
    const std::string stamp = values.timestamp ? export_timestamp(std::time(nullptr)) : std::string();
    const std::vector<ExportTarget> targets =
        export_targets(regions, indices, folder, values.prefix, stamp, export_extension(*doc));
    // The whole batch is checked against the folder's present entries before anything is written,
    // so trouble with one target stops them all and leaves no partial export.
    if (const std::optional<std::string> trouble = export_trouble(targets, folded_entry_names(folder))) {
        host._log(export_regions_text(*trouble), warn);
        return;
    }

    // Shared ownership, because the job can outlast this function's wait and must still find the
    // object when it ends.
    const auto placed = std::make_shared<PlacedFiles>();
    const std::shared_ptr<const WaveDocument> reading = doc;
    const TypedJobOutcome<int64_t> outcome = run_modal_job<int64_t>(
        host, EXPORT_TITLE, QStringLiteral("Writing %1 files\u2026").arg(targets.size()),
        file_reads(*reading->content()),
        [reading, targets, placed](const CancelToken& token, const PlanProgress& progress) {
            std::vector<std::filesystem::path> written;
            const int64_t files = write_region_files(*reading, targets, token, progress, written);
            // Handed over before the job returns its count, so a drop() that follows a finished
            // job finds the full list.
            placed->placed(std::move(written));
            return files;
        });
    if (!outcome.ok()) {
        // Also a batch that finished while Cancel was being pressed: Cancel leaves nothing.
        placed->drop();
        return;
    }
    // Only a successful export changes the folder that the next card starts in.
    host._set_setting(SETTING_LAST_EXPORT_DIR, values.folder);
    const int64_t n = *outcome.result;
    // One file gives "1 region", three give "3 regions". The folder is filled in last, so a
    // percent sign and digit in its name are not taken for a placeholder by a later arg().
    host._log(QStringLiteral("Exported %1 region%2 to %3.")
                  .arg(n)
                  .arg(n == 1 ? QString() : QStringLiteral("s"))
                  .arg(export_regions_text(values.folder)));
}

}  // namespace pellisar
