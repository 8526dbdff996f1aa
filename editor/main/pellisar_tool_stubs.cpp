// Handlers that are connected already but whose work comes later: transport, recording,
// saving, projects, editing commands, process cards, markers and loops, the inspectors.
// Each does nothing yet and says nothing. The project commands that replace what is open
// refuse while a modal job runs, like every other command.
#include "app/app_context.h"
#include "main/pellisar_tool.h"

namespace pellisar {

// ---- editing commands ----
void PellisarTool::_on_selection_combined(int /*source_node_id*/, qint64 /*start*/, qint64 /*end*/,
                                          int /*target_node_id*/, qint64 /*frame*/,
                                          const std::optional<std::vector<int>>& /*channels*/) {}
void PellisarTool::_on_node_marker(int /*node_id*/, const QString& /*action*/, int /*index*/) {}
void PellisarTool::_on_node_loop(int /*node_id*/, const QString& /*action*/, int /*index*/) {}
void PellisarTool::_on_loops_dragged(int /*node_id*/, const std::vector<LoopRange>& /*before*/,
                                     const std::vector<LoopRange>& /*after*/) {}
void PellisarTool::_on_markers_dragged(int /*node_id*/, const std::vector<Marker>& /*before*/,
                                       const std::vector<Marker>& /*after*/) {}
void PellisarTool::_toggle_snap(bool /*checked*/) {}
std::function<int64_t(int64_t)> PellisarTool::_make_snap_fn(int /*node_id*/) {
    return [](int64_t frame) { return frame; };
}

// ---- process cards and inspectors ----
void PellisarTool::_show_riff_reader(int /*node_id*/) {}
void PellisarTool::_show_nks_tags(int /*node_id*/) {}
void PellisarTool::_capture_noise_profile(int /*node_id*/) {}


// ---- projects ----
void PellisarTool::_new_project() {
    if (_refuse_while_job_runs()) return;
}
void PellisarTool::_open_project_dialog() {
    if (_refuse_while_job_runs()) return;
}
bool PellisarTool::_save_as_project() {
    if (_refuse_while_job_runs()) return false;
    return false;
}
bool PellisarTool::_save_project() { return false; }
void PellisarTool::_open_project(const QString& /*path*/) {
    if (_refuse_while_job_runs()) return;
}
void PellisarTool::_open_recent_audio(const QString& /*path*/, QPointF /*scene_pos*/) {}
// Nothing asks yet: the question over unsaved documents and the layout comes with saving.
void PellisarTool::_confirm_unsaved_then(Callback on_ok, Callback /*on_cancel*/, bool /*include_project*/) {
    if (on_ok) on_ok();
}

}  // namespace pellisar
