/*
 * Forwards the slots of node menus and drops to free command functions, giving each the same
 * CommandHost and passing the arguments on unchanged. No decisions are made here, so a change in
 * what an entry does belongs in its command.
 */
#include "main/node_menu_commands.h"

#include <utility>

#include "commands/combine.h"
#include "commands/marker_loop_commands.h"
#include "commands/noise_processes.h"
#include "commands/snap.h"
#include "nks_tags/nks_tags_command.h"
#include "riff_reader/riff_reader_command.h"

namespace pellisar {

NodeMenuCommands::NodeMenuCommands(CommandHost& host, std::function<bool()> snapping, QObject* parent)
    : QObject(parent), _host(host), _snapping(std::move(snapping)) {}

// ---- combining, markers, loops and snap ----
void NodeMenuCommands::_on_selection_combined(int source_node_id, qint64 start, qint64 end, int target_node_id,
                                              qint64 frame, const std::optional<std::vector<int>>& channels) {
    on_selection_combined(_host, source_node_id, start, end, target_node_id, frame, channels);
}
void NodeMenuCommands::_on_node_marker(int node_id, const QString& action, int index) {
    on_node_marker(_host, node_id, action, index);
}
void NodeMenuCommands::_on_node_loop(int node_id, const QString& action, int index) {
    on_node_loop(_host, node_id, action, index);
}
// The snapping state goes in as a callable, not as a value read now, so a function made once can
// still ask for the current state.
std::function<int64_t(int64_t)> NodeMenuCommands::_make_snap_fn(int node_id) {
    return make_snap_fn(_host, node_id, _snapping);
}

// ---- process cards and inspectors ----
void NodeMenuCommands::_show_riff_reader(int node_id) { pellisar::_show_riff_reader(_host, node_id); }
// The qualifier is needed: a plain call would find this member first and not compile with these
// arguments.
void NodeMenuCommands::_show_nks_tags(int node_id) { pellisar::_show_nks_tags(_host, node_id); }
void NodeMenuCommands::_capture_noise_profile(int node_id) { capture_noise_profile(_host, node_id); }

}  // namespace pellisar
