// Handlers that are connected already but whose work comes later: transport, recording,
// saving, editing commands, process cards, markers and loops, the inspectors.
// Each does nothing yet and says nothing.
#include "app/app_context.h"
#include "main/pellisar_tool.h"

namespace pellisar {

// ---- editing commands ----
void PellisarTool::_on_edit_action(const QString& /*key*/) {}
void PellisarTool::_on_edit_command(const QString& /*key*/) {}
void PellisarTool::_apply_edit(int /*node_id*/, const QString& /*key*/) {}
void PellisarTool::undo() {}
void PellisarTool::redo() {}
void PellisarTool::_refresh_edit_actions() {}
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

// ---- transport and devices ----
void PellisarTool::_transport_rewind() {}
void PellisarTool::_transport_play_toggled(bool /*checked*/) {}
void PellisarTool::_on_stop_clicked() {}
void PellisarTool::_transport_loop_toggled(bool /*checked*/) {}
void PellisarTool::_transport_stop() {}
void PellisarTool::_stop_if_playing_doc(const WaveDocument& /*doc*/) {}
void PellisarTool::_toggle_transport_from_shortcut() {}
void PellisarTool::_on_master_vol_changed(double /*percent*/) {}
void PellisarTool::_ui_tick() {}

// ---- recording ----
void PellisarTool::_on_record_toggled(bool /*checked*/) {}
void PellisarTool::_poll_recording() {}

// ---- saving and new files ----
bool PellisarTool::_save_all() { return false; }
void PellisarTool::_save_shortcut() {}
bool PellisarTool::_save_node(int /*node_id*/) { return false; }
bool PellisarTool::_save_node_as(int /*node_id*/) { return false; }
bool PellisarTool::_save_all_unsaved_documents() { return false; }
void PellisarTool::_new_audio_dialog(QPointF /*scene_pos*/) {}
void PellisarTool::_create_blank_node(const ProcessValues& /*values*/, QPointF /*scene_pos*/) {}
void PellisarTool::_on_file_action(const QString& /*action*/, const QString& /*payload*/) {}

}  // namespace pellisar
