// Handlers that hand over to their commands: combining a dropped selection, markers and
// loops, zero-crossing snap, the inspectors and the noise-profile capture.
#include "app/app_context.h"
#include "commands/combine.h"
#include "commands/marker_loop_commands.h"
#include "commands/noise_processes.h"
#include "commands/snap.h"
#include "main/pellisar_tool.h"
#include "main/view_preferences.h"
#include "nks_tags/nks_tags_command.h"
#include "riff_reader/riff_reader_command.h"

namespace pellisar {

// ---- combining, markers, loops and snap ----
void PellisarTool::_on_selection_combined(int source_node_id, qint64 start, qint64 end, int target_node_id,
                                          qint64 frame, const std::optional<std::vector<int>>& channels) {
    on_selection_combined(command_host(), source_node_id, start, end, target_node_id, frame, channels);
}
void PellisarTool::_on_node_marker(int node_id, const QString& action, int index) {
    on_node_marker(command_host(), node_id, action, index);
}
void PellisarTool::_on_node_loop(int node_id, const QString& action, int index) {
    on_node_loop(command_host(), node_id, action, index);
}
std::function<int64_t(int64_t)> PellisarTool::_make_snap_fn(int node_id) {
    return make_snap_fn(command_host(), node_id, [this] { return _prefs->_snapping_zero_crossings(); });
}

// ---- process cards and inspectors ----
void PellisarTool::_show_riff_reader(int node_id) { pellisar::_show_riff_reader(command_host(), node_id); }
void PellisarTool::_show_nks_tags(int node_id) { pellisar::_show_nks_tags(command_host(), node_id); }
void PellisarTool::_capture_noise_profile(int node_id) { capture_noise_profile(command_host(), node_id); }

}  // namespace pellisar
