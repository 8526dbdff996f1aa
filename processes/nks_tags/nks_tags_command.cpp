#include "nks_tags/nks_tags_command.h"

#include <QStringList>

#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "commands/command_host.h"
#include "commands/saved_file.h"
#include "helpers_app/path_text.h"
#include "nks_tags/nks_tag_card.h"
#include "nks_tags/payload/nks_file.h"

namespace pellisar {

namespace {

const QString NKS_TAGS_TITLE = QStringLiteral("NKS Tags");

QString unsaved_edits_line(const CommandNode& node) {
    return node.label + QString::fromUtf8(
                            ": save your edits first \u2014 tags are written to the file, and it would no longer "
                            "match what you see.");
}

// The file's ID3 frames the tag written left out, and why. Every id is four letters
// A-Z or digits (nothing else reads as a frame), so none needs escaping.
QString dropped_frames_line(const QString& file, const DroppedId3Frames& dropped) {
    const auto listed = [](const std::vector<std::string>& ids, const char* why) {
        QStringList names;
        for (const std::string& id : ids) names << QString::fromStdString(id);
        return names.join(QStringLiteral(", ")) + QStringLiteral(" (%1)").arg(QLatin1String(why));
    };
    QStringList groups;
    if (!dropped.undefined.empty()) groups << listed(dropped.undefined, "not defined in ID3v2.4");
    if (!dropped.discarded.empty())
        groups << listed(dropped.discarded, "marked to be discarded when the tag changes");
    return QStringLiteral("NKS Tags dropped ID3 frames of %1: %2.").arg(file, groups.join(QStringLiteral("; ")));
}

}  // namespace

void _show_nks_tags(CommandHost& host, int node_id) {
    const std::optional<CommandNode> node = host._find_node(node_id);
    if (!node) return;
    if (!HAS_MSGPACK) {
        host._log(QStringLiteral("NKS Tags needs the msgpack package: ") + QString::fromUtf8(MSGPACK_ERROR.data()),
                  QStringLiteral("WARN"));
        return;
    }
    const std::optional<std::filesystem::path> file = saved_file_of(*node->doc);
    if (!file) {
        host._log(node->label +
                  QString::fromUtf8(": save the file first \u2014 NKS tags are written to what is on disk."));
        return;
    }
    if (node->doc->dirty()) {
        host._log(unsaved_edits_line(*node));
        return;
    }
    if (host._block_if_busy(node_id, NKS_TAGS_TITLE)) return;
    const CardPlace place = host._card_place();
    show_nks_tags(
        place.parent, *file,
        [&host, node_id, path = *file](const NksTags& tags) { _write_nks_tags(host, node_id, path, tags); },
        place.blur_target, host._lifetime());
}

void _write_nks_tags(CommandHost& host, int node_id, const std::filesystem::path& path, const NksTags& tags) {
    std::optional<CommandNode> node = host._find_node(node_id);
    if (!node) return;
    if (host._block_if_busy(node_id, NKS_TAGS_TITLE)) return;
    // Ending a take pushes it as a step, which the test below then sees as an edit.
    host._stop_if_playing_doc(*node->doc);
    if (node->doc->dirty()) {
        host._log(unsaved_edits_line(*node));
        return;
    }
    node.reset();  // the re-open releases the old document and its descriptor of the file

    bool written = false;
    DroppedId3Frames dropped;
    try {
        // Refuses itself to replace tags that could not be read whole.
        dropped = write_nks(path, tags);
        written = true;
    } catch (const std::exception& error) {
        host._log(QStringLiteral("Could not write NKS tags: ") + QString::fromUtf8(error.what()),
                  QStringLiteral("ERROR"));
    }
    // Also after a failed write: the node then shows the file as it stands now.
    host._reopen_from_disk(node_id);
    if (written) {
        const QString file = printable_text(to_qstring(path.filename()));
        host._log(QStringLiteral("NKS tags written to %1: %2 type(s), %3 character(s).")
                      .arg(file)
                      .arg(tags.types.size())
                      .arg(tags.characters.size()));
        if (!dropped.empty()) host._log(dropped_frames_line(file, dropped));
    }
}

}  // namespace pellisar
