// The project flows: New Project, Open Project (dialog, recent list, drop) and the rebuild
// of the canvas from a file, Save and Save As of a project, and the recent audio entries.
// The session reads and writes the file; this closes and spawns the nodes around it.
#include <QFileDialog>
#include <QFileInfo>

#include <algorithm>
#include <functional>
#include <memory>
#include <utility>

#include "app/app_context.h"
#include "app_constants/identity_constants.h"
#include "app_constants/services_constants.h"
#include "canvas/canvas_placement.h"
#include "canvas/wave_canvas.h"
#include "helpers_app/save_file_dialog.h"
#include "main/focus_mode.h"
#include "main/node_registry.h"
#include "main/pellisar_tool.h"
#include "main/turn_pacer.h"
#include "nodes_ui/node_constants.h"
#include "nodes_ui/wave_node_item.h"
#include "settings/settings_keys.h"

namespace pellisar {
namespace {

constexpr double STORED_ZOOM_MAGNITUDE_MAX = 1000.0;  // far past the ladder; the canvas clamps

QString file_name_of(const QString& path) { return QFileInfo(path).fileName(); }

}  // namespace

void PellisarTool::_hold_file_bar() { ++_file_bar_holds; }

void PellisarTool::_release_file_bar() {
    if (--_file_bar_holds > 0 || !_file_bar_stale || _shutting_down) return;
    _file_bar_stale = false;
    _refresh_file_bar();
}

// ---- New and Open ----

void PellisarTool::_new_project() {
    if (_refuse_while_job_runs()) return;
    _confirm_unsaved_then([this] { _start_new_project(); }, {});
}

void PellisarTool::_start_new_project() {
    const ProjectSession::LoadingBracket bracket(*_session);
    _close_all_nodes();
    _focus->set_focus_mode(false);
    _session->set_layout_state(std::nullopt, false);
    _context.log(std::string("New project."));
}

void PellisarTool::_open_project_dialog() {
    if (_refuse_while_job_runs()) return;
    QString start = QString::fromStdString(_context.get_setting(SETTING_LAST_OPEN_DIR, "").get<std::string>());
    if (start.isEmpty()) start = _session->_projects_folder();
    QFileDialog dialog(window(), QStringLiteral("Open Project"), start);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilters({QString::fromUtf8(PROJECT_FILTER), QStringLiteral("All Files (*)")});
    if (dialog.exec() != QDialog::Accepted) return;
    const QStringList chosen = dialog.selectedFiles();
    if (chosen.isEmpty()) return;
    const QString path = chosen.first();
    // The file is read only when it is opened: Discard All loses nothing to a bad file.
    _confirm_unsaved_then([this, path] { _open_project(path); }, {});
}

void PellisarTool::_open_recent_project(const QString& path) {
    if (_refuse_while_job_runs()) return;
    if (!_session->keep_recent_project(path)) return;
    _confirm_unsaved_then([this, path] { _open_project(path); }, {});
}

void PellisarTool::_open_project(const QString& path) {
    if (_refuse_while_job_runs()) return;
    _session->_remember_open_dir(path);
    if (const std::optional<ProjectContent> content = _session->_read_project(path)) {
        _rebuild_from_project(path, *content);
    }
}

// The rebuild's steps (closing what is open, each stored node's window, the canvas view
// and the clean state at the end) run a share per turn behind the windows still waiting,
// so a project of a thousand nodes never holds the event loop for long.
struct PellisarTool::ProjectRebuild {
    ProjectContent content;
    QString path;     // as given, for the log line
    QString project;  // made absolute: the current project from the first step on
    // The file bar is built once, when the rebuild ends (or is dropped by a close).
    std::unique_ptr<FileBarHold> file_bar_hold;
    bool ended = false;  // finished, or a step failed and the rest do nothing
};

void PellisarTool::_rebuild_from_project(const QString& path, const ProjectContent& content) {
    auto rebuild = std::make_shared<ProjectRebuild>();
    rebuild->content = content;
    rebuild->path = path;
    rebuild->file_bar_hold = std::make_unique<FileBarHold>(*this);
    _run_rebuild_step(*rebuild, [this, &state = *rebuild] {
        _close_all_nodes();
        state.project = QFileInfo(state.path).absoluteFilePath();
        _session->set_project_path(state.project);
        for (const SkippedNode& skipped : state.content.skipped) {
            const QString reason = QString::fromStdString(skipped.reason);
            _context.log(QStringLiteral("Skipped project node %1: %2.").arg(skipped.name, reason),
                         QString::fromLatin1(LOG_LEVEL_WARN));
        }
    });
    for (size_t index = 0; index < rebuild->content.nodes.size(); ++index) {
        const StoredNode& stored = rebuild->content.nodes[index];
        const QSizeF size = stored.size.value_or(DEFAULT_NODE_SIZE);
        const QRectF window(brought_onto_canvas(stored.pos, size), size);
        _node_work->run_or_post(
            TurnPacer::Lane::windows,
            [this, rebuild, index] {
                _run_rebuild_step(*rebuild,
                                  [this, &stored = rebuild->content.nodes[index]] { _spawn_project_node(stored); });
            },
            _shows_in_view(window));
    }
    _node_work->run_or_post(TurnPacer::Lane::windows, [this, rebuild] {
        _run_rebuild_step(*rebuild, [this, &state = *rebuild] { _finish_project_rebuild(state); });
    });
}

void PellisarTool::_run_rebuild_step(ProjectRebuild& rebuild, const std::function<void()>& step) {
    if (rebuild.ended || _shutting_down) return;
    {
        const ProjectSession::LoadingBracket bracket(*_session);
        try {
            step();
        } catch (const std::exception& exc) {
            rebuild.ended = true;
            // What was spawned keeps loading, but this layout is neither the old project
            // nor the file that failed: a Save asks for a name instead of replacing either.
            _session->set_layout_state(std::nullopt, true);
            _context.log(std::string("Project load failed: ") + exc.what(), LOG_LEVEL_ERROR);
        }
        if (rebuild.ended) rebuild.file_bar_hold.reset();
    }
    if (rebuild.ended && _registry->empty()) _focus->set_focus_mode(false);
}

void PellisarTool::_spawn_project_node(const StoredNode& stored) {
    const QString file = _session->_resolve_project_node_path(stored.path);
    if (file.isEmpty()) {
        _context.log(QStringLiteral("Missing audio file for project node: ") + stored.path,
                     QString::fromLatin1(LOG_LEVEL_WARN));
        return;
    }
    const int node_id = _spawn_node(file, _stored_place(stored), true);
    if (stored.size && !_focus->set_snapshot_size(node_id, stored.size->width(), stored.size->height())) {
        if (WaveNodeItem* item = _registry->item_of(node_id)) item->set_size(stored.size->width(), stored.size->height());
    }
    _session->set_pending_restore(node_id, stored.object);
}

// A window stored off the canvas could never be scrolled to: it comes back onto it.
QPointF PellisarTool::_stored_place(const StoredNode& stored) {
    if (lies_on_canvas(stored.pos)) return stored.pos;
    const QPointF place = brought_onto_canvas(stored.pos, stored.size.value_or(DEFAULT_NODE_SIZE));
    _context.log(QStringLiteral("Project node %1: its position (%2, %3) lies outside the canvas — "
                                "placed at (%4, %5).")
                     .arg(stored.path, QString::number(stored.pos.x()), QString::number(stored.pos.y()),
                          QString::number(place.x()), QString::number(place.y())),
                 QString::fromLatin1(LOG_LEVEL_WARN));
    return place;
}

void PellisarTool::_finish_project_rebuild(ProjectRebuild& rebuild) {
    const ProjectContent& content = rebuild.content;
    if (content.zoom_level) {
        const double level = std::clamp(*content.zoom_level, -STORED_ZOOM_MAGNITUDE_MAX, STORED_ZOOM_MAGNITUDE_MAX);
        _canvas->apply_zoom(static_cast<int>(level));
    }
    if (content.center) {
        _canvas->centerOn(*content.center);
        _focus->restore_canvas_centre_to(*content.center);
    }
    _session->_add_to_recents(rebuild.project);
    // A skipped node object is left out of the next save: only a save by the user drops it.
    _session->set_layout_state(rebuild.project, !content.skipped.empty());
    _context.log(QStringLiteral("Project loaded: ") + file_name_of(rebuild.path));
    rebuild.ended = true;
}

// ---- Save and Save As ----

// A project stores the nodes as they stand: files and project nodes still waiting for
// their windows get them first, or the file would leave them out.
void PellisarTool::_make_waiting_windows() { _node_work->run_all(TurnPacer::Lane::windows); }

bool PellisarTool::_save_project() {
    if (_refuse_while_job_runs()) return false;
    _make_waiting_windows();
    std::vector<int> untitled;
    for (const NodeRecord* record : _registry->_nodes_in_open_order()) {
        if (record->doc && record->doc->is_untitled()) untitled.push_back(record->node_id);
    }
    for (int node_id : untitled) {
        if (!_registry->contains(node_id)) continue;  // gone while an earlier save ran
        if (!_save_node_as(node_id)) {
            _context.log(std::string("Project save cancelled: an untitled audio file was not saved."));
            return false;
        }
    }
    const std::optional<QString> current = _session->current_project_path();
    return current ? _session->_write_project(*current) : _save_as_project();
}

bool PellisarTool::_save_as_project() {
    if (_refuse_while_job_runs()) return false;
    _make_waiting_windows();
    QString start;
    if (const std::optional<QString> current = _session->current_project_path()) {
        start = *current;
    } else {
        start = QString::fromStdString(_context.get_setting(SETTING_LAST_SAVE_DIR, "").get<std::string>());
        if (start.isEmpty()) start = _session->_projects_folder();
    }
    const std::optional<QString> chosen = choose_save_path(window(), QStringLiteral("Save Project As"),
                                                          QString::fromUtf8(PROJECT_FILTER), start,
                                                          QString::fromLatin1(PROJECT_EXT));
    if (!chosen) return false;
    const QString path = *chosen;
    _context.set_setting(SETTING_LAST_SAVE_DIR, QFileInfo(path).absolutePath().toStdString());
    return _session->_write_project(path);
}

// ---- recent audio ----

void PellisarTool::_open_recent_audio(const QString& path, QPointF scene_pos) {
    if (!_session->keep_recent_audio(path)) return;
    _on_file_dropped(path, scene_pos);
}

void PellisarTool::_open_recent_audio_at_last_click(const QString& path) {
    _open_recent_audio(path, _canvas->last_click_pos());
}

}  // namespace pellisar
