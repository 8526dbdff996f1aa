/*
 * Resolves a node id to its document's saved file, opens the reader card on that path and logs the
 * outcome; an id the host cannot resolve ends the command silently.
 */
#include "riff_reader/riff_reader_command.h"

#include "commands/command_host.h"
#include "commands/saved_file.h"
#include "helpers_app/path_text.h"
#include "riff_reader/riff_reader_card.h"

namespace pellisar {

void _show_riff_reader(CommandHost& host, int node_id) {
    const std::optional<CommandNode> node = host._find_node(node_id);
    if (!node) return;
    const std::optional<std::filesystem::path> file = saved_file_of(*node->doc);
    if (!file) {
        host._log(node->label +
                  QString::fromUtf8(": save the file first \u2014 the RIFF Reader inspects what is on disk."));
        return;
    }
    const CardPlace place = host._card_place();
    show_riff_reader(place.parent, *file, place.blur_target);
    // Only the file name is logged, without its folder.
    host._log(QStringLiteral("RIFF Reader: ") + printable_text(to_qstring(file->filename())));
}

}  // namespace pellisar
