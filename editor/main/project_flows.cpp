#include "main/project_flows.h"

#include <QFileInfo>
#include <QPointer>
#include <QSize>
#include <QWidget>

#include <algorithm>
#include <memory>
#include <utility>

#include "app/app_context.h"
#include "app_constants/identity_constants.h"
#include "main/file_bar_sync.h"
#include "nodes_ui/node_constants.h"
#include "main/project_constants.h"
#include "app_constants/services_constants.h"
#include "canvas/canvas_placement.h"
#include "canvas/wave_canvas.h"
#include "helpers_app/path_text.h"
#include "helpers_app/qt_file_dialogs.h"
#include "helpers_app/save_file_dialog.h"
#include "main/audio_saving.h"
#include "main/busy_guard.h"
#include "main/focus_mode.h"
#include "main/node_flows.h"
#include "main/node_registry.h"
#include "main/recorder.h"
#include "main/transport.h"
#include "main/turn_pacer.h"
#include "main/view_hooks.h"
#include "nodes_ui/wave_node_item.h"
#include "overlay_ui/overlay_prompt.h"
#include "settings/settings_keys.h"

namespace pellisar {
namespace {

constexpr double FLOW_STORED_ZOOM_MAGNITUDE_MAX = 1000.0;  // far past the ladder; the canvas clamps

QStringList shown_lines(const QStringList& lines) {
    if (lines.size() <= UNSAVED_PROMPT_MAX_NAMES) return lines;
    QStringList shown = lines.mid(0, UNSAVED_PROMPT_MAX_NAMES);
    shown << QStringLiteral("+ %1 more").arg(lines.size() - UNSAVED_PROMPT_MAX_NAMES);
    return shown;
}

}  // namespace

ProjectFlows::ProjectFlows(Parts parts, QObject* parent) : QObject(parent), _parts(std::move(parts)) {}

// ---- New and Open ----

void ProjectFlows::_new_project() {
    if (_parts.busy.refuse_while_job_runs()) return;
    _confirm_unsaved_then([this] { _start_new_project(); }, {});
}

void ProjectFlows::_start_new_project() {
    const ProjectSession::LoadingBracket bracket(_parts.session);
    _parts.nodes._close_all_nodes();
    _parts.focus.set_focus_mode(false);
    _parts.session.set_layout_state(std::nullopt, false);
    _parts.context.log(std::string("New project."));
}

void ProjectFlows::_open_project_dialog() {
    if (_parts.busy.refuse_while_job_runs()) return;
    QString start = QString::fromStdString(_parts.context.get_setting(SETTING_LAST_OPEN_DIR, "").get<std::string>());
    if (start.isEmpty()) start = _parts.session._projects_folder();
    const QStringList chosen =
        choose_existing_paths(_parts.host.window(), QStringLiteral("Open Project"), start, QFileDialog::ExistingFile,
                              {QString::fromUtf8(PROJECT_FILTER), QStringLiteral("All Files (*)")});
    if (chosen.isEmpty()) return;
    const QString path = chosen.first();
    // The file is read only when it is opened: Discard All loses nothing to a bad file.
    _confirm_unsaved_then([this, path] { _open_project(path); }, {});
}

void ProjectFlows::_open_recent_project(const QString& path) {
    if (_parts.busy.refuse_while_job_runs()) return;
    if (!_parts.session.keep_recent_project(path)) return;
    _confirm_unsaved_then([this, path] { _open_project(path); }, {});
}

void ProjectFlows::_on_project_dropped(const QString& path) {
    _confirm_unsaved_then([this, path] { _open_project(path); }, {});
}

void ProjectFlows::_open_project(const QString& path) {
    if (_parts.busy.refuse_while_job_runs()) return;
    _parts.session._remember_open_dir(path);
    if (const std::optional<ProjectContent> content = _parts.session._read_project(path)) {
        _rebuild_from_project(path, *content);
    }
}

// The rebuild's steps (closing what is open, each stored node's window, the canvas view
// and the clean state at the end) run a share per turn behind the windows still waiting,
// so a project of a thousand nodes never holds the event loop for long.
struct ProjectFlows::ProjectRebuild {
    ProjectContent content;
    QString path;     // as given, for the log line
    QString project;  // made absolute: the current project from the first step on
    // The file bar is built once, when the rebuild ends (or is dropped by a close).
    std::unique_ptr<FileBarSync::Hold> file_bar_hold;
    bool ended = false;  // finished, or a step failed and the rest do nothing
};

void ProjectFlows::_rebuild_from_project(const QString& path, const ProjectContent& content) {
    auto rebuild = std::make_shared<ProjectRebuild>();
    rebuild->content = content;
    rebuild->path = path;
    rebuild->file_bar_hold = std::make_unique<FileBarSync::Hold>(_parts.file_bars);
    _run_rebuild_step(*rebuild, [this, &state = *rebuild] {
        _parts.nodes._close_all_nodes();
        state.project = QFileInfo(state.path).absoluteFilePath();
        // Current and clean from here on, so the title names it while the rest of the
        // rebuild waits, and what the user changes meanwhile marks it.
        _parts.session.set_layout_state(state.project, false);
        for (const SkippedNode& skipped : state.content.skipped) {
            const QString reason = QString::fromStdString(skipped.reason);
            _parts.context.log(QStringLiteral("Skipped project node %1: %2.").arg(skipped.name, reason),
                               QString::fromLatin1(LOG_LEVEL_WARN));
        }
    });
    for (size_t index = 0; index < rebuild->content.nodes.size(); ++index) {
        const StoredNode& stored = rebuild->content.nodes[index];
        const QSizeF size = stored.size.value_or(DEFAULT_NODE_SIZE);
        const QRectF window(brought_onto_canvas(stored.pos, size), size);
        _parts.node_work.run_or_post(
            TurnPacer::Lane::windows,
            [this, rebuild, index] {
                _run_rebuild_step(*rebuild,
                                  [this, &stored = rebuild->content.nodes[index]] { _spawn_project_node(stored); });
            },
            _parts.canvas.shows_in_view(window));
    }
    _parts.node_work.run_or_post(TurnPacer::Lane::windows, [this, rebuild] {
        _run_rebuild_step(*rebuild, [this, &state = *rebuild] { _finish_project_rebuild(state); });
    });
}

void ProjectFlows::_run_rebuild_step(ProjectRebuild& rebuild, const std::function<void()>& step) {
    if (rebuild.ended || _parts.hooks.shutting_down()) return;
    {
        const ProjectSession::LoadingBracket bracket(_parts.session);
        try {
            step();
        } catch (const std::exception& exc) {
            rebuild.ended = true;
            // What was spawned keeps loading, but this layout is neither the old project
            // nor the file that failed: a Save asks for a name instead of replacing either.
            _parts.session.set_layout_state(std::nullopt, true);
            _parts.context.log(std::string("Project load failed: ") + exc.what(), LOG_LEVEL_ERROR);
        }
        if (rebuild.ended) rebuild.file_bar_hold.reset();
    }
    if (rebuild.ended && _parts.registry.empty()) _parts.focus.set_focus_mode(false);
}

void ProjectFlows::_spawn_project_node(const StoredNode& stored) {
    const QString file = _parts.session._resolve_project_node_path(stored.path);
    if (file.isEmpty()) {
        _parts.context.log(QStringLiteral("Missing audio file for project node: ") + shown_stored_path(stored.path),
                           QString::fromLatin1(LOG_LEVEL_WARN));
        return;
    }
    const int node_id = _parts.nodes._spawn_node(file, _stored_place(stored), true);
    if (stored.size && !_parts.focus.set_snapshot_size(node_id, stored.size->width(), stored.size->height())) {
        if (WaveNodeItem* item = _parts.registry.item_of(node_id))
            item->set_size(stored.size->width(), stored.size->height());
    }
    _parts.session.set_pending_restore(node_id, stored.object);
}

// A window stored off the canvas could never be scrolled to: it comes back onto it.
QPointF ProjectFlows::_stored_place(const StoredNode& stored) {
    if (lies_on_canvas(stored.pos)) return stored.pos;
    const QPointF place = brought_onto_canvas(stored.pos, stored.size.value_or(DEFAULT_NODE_SIZE));
    _parts.context.log(QStringLiteral("Project node %1: its position (%2, %3) lies outside the canvas — "
                                      "placed at (%4, %5).")
                           .arg(shown_stored_path(stored.path), QString::number(stored.pos.x()),
                                QString::number(stored.pos.y()), QString::number(place.x()),
                                QString::number(place.y())),
                       QString::fromLatin1(LOG_LEVEL_WARN));
    return place;
}

void ProjectFlows::_finish_project_rebuild(ProjectRebuild& rebuild) {
    const ProjectContent& content = rebuild.content;
    if (content.zoom_level) {
        const double level = std::clamp(*content.zoom_level, -FLOW_STORED_ZOOM_MAGNITUDE_MAX, FLOW_STORED_ZOOM_MAGNITUDE_MAX);
        _parts.canvas.apply_zoom(static_cast<int>(level));
    }
    if (content.center) {
        _parts.canvas.centerOn(*content.center);
        _parts.focus.restore_canvas_centre_to(*content.center);
    }
    _parts.session._add_to_recents(rebuild.project);
    // A skipped node object is left out of the next save: only a save by the user drops it.
    // A window moved, resized or closed between the steps keeps the project changed.
    const bool changed = _parts.session.layout_dirty() || !content.skipped.empty();
    _parts.session.set_layout_state(rebuild.project, changed);
    _parts.context.log(QStringLiteral("Project loaded: ") + file_name_text(rebuild.path));
    rebuild.ended = true;
}

// ---- the unsaved-changes question ----

void ProjectFlows::_confirm_unsaved_then(Callback on_ok, Callback on_cancel, bool include_project) {
    _call_off_open_question();
    // A take still recording becomes its undoable step first, so it is asked about too.
    _parts.transport.recorder()._end_take_as_stop();
    if (!_parts.session._anything_dirty(include_project)) {
        if (on_ok) on_ok();
        return;
    }
    const QStringList shown = shown_lines(_parts.session._unsaved_prompt_lines(include_project));
    const QSize card(OverlayPrompt::CARD_W,
                     OverlayPrompt::CARD_H + UNSAVED_PROMPT_LINE_PX * (static_cast<int>(shown.size()) - 1));
    const std::vector<PromptButton> buttons = {
        {QStringLiteral("Cancel"), QStringLiteral("cancel"), QString::fromLatin1(OverlayPrompt::BUTTON_NEUTRAL)},
        {QStringLiteral("Discard All"), QStringLiteral("discard"),
         QString::fromLatin1(OverlayPrompt::BUTTON_DESTRUCTIVE)},
        {QStringLiteral("Save All"), QStringLiteral("save"), QString::fromLatin1(OverlayPrompt::BUTTON_PRIMARY)}};
    // The answers hold no node record: what is unsaved is looked up again when Save All
    // runs, so nothing closed in between is reached.
    QPointer<ProjectFlows> self(this);
    auto on_choice = [self, on_ok, on_cancel, include_project](const QString& role) {
        if (!self) return;
        self->_question_cancel = nullptr;
        if (role == QLatin1String("discard")) {
            if (on_ok) on_ok();
            return;
        }
        if (role != QLatin1String("save")) {
            if (on_cancel) on_cancel();
            return;
        }
        bool saved =
            self->_parts.registry._unsaved_documents().empty() || self->_parts.saving._save_all_unsaved_documents();
        if (saved && self && include_project) saved = self->_save_project();
        if (!self) return;
        if (saved) {
            if (on_ok) on_ok();
        } else if (on_cancel) {
            on_cancel();
        }
    };
    auto on_dismiss = [self, on_cancel] {
        if (!self) return;
        self->_question_cancel = nullptr;
        if (on_cancel) on_cancel();
    };
    auto* prompt = new OverlayPrompt(_parts.host.window(), _parts.hooks.blur_target());
    _question = prompt;
    _question_cancel = on_cancel;
    prompt->show_prompt(QStringLiteral("Unsaved Changes"), shown.join(QLatin1Char('\n')), buttons, std::move(on_choice),
                        std::move(on_dismiss), nullptr, card);
}

void ProjectFlows::_call_off_open_question() {
    if (!_question || !_question->is_shown()) return;
    Callback cancel = std::move(_question_cancel);
    _question_cancel = nullptr;
    _question->dismiss();
    if (cancel) cancel();
}

bool ProjectFlows::_bring_unsaved_question_forward() {
    if (!_question || !_question->is_shown()) return false;
    _question->bring_forward();
    return true;
}

// ---- Save and Save As ----

// A project stores the nodes as they stand: files and project nodes still waiting for
// their windows get them first, or the file would leave them out.
void ProjectFlows::_make_waiting_windows() { _parts.node_work.run_all(TurnPacer::Lane::windows); }

bool ProjectFlows::_save_project() {
    if (_parts.busy.refuse_while_job_runs()) return false;
    _make_waiting_windows();
    std::vector<int> untitled;
    for (const NodeRecord* record : _parts.registry._nodes_in_open_order()) {
        if (record->doc && record->doc->is_untitled()) untitled.push_back(record->node_id);
    }
    for (int node_id : untitled) {
        if (!_parts.registry.contains(node_id)) continue;  // gone while an earlier save ran
        if (!_parts.saving._save_node_as(node_id)) {
            _parts.context.log(std::string("Project save cancelled: an untitled audio file was not saved."));
            return false;
        }
    }
    const std::optional<QString> current = _parts.session.current_project_path();
    return current ? _parts.session._write_project(*current) : _save_as_project();
}

bool ProjectFlows::_save_as_project() {
    if (_parts.busy.refuse_while_job_runs()) return false;
    _make_waiting_windows();
    QString start;
    if (const std::optional<QString> current = _parts.session.current_project_path()) {
        start = *current;
    } else {
        start = QString::fromStdString(_parts.context.get_setting(SETTING_LAST_SAVE_DIR, "").get<std::string>());
        if (start.isEmpty()) start = _parts.session._projects_folder();
    }
    const std::optional<QString> chosen =
        choose_save_path(_parts.host.window(), QStringLiteral("Save Project As"), QString::fromUtf8(PROJECT_FILTER),
                         start, QString::fromLatin1(PROJECT_EXT));
    if (!chosen) return false;
    const QString path = *chosen;
    _parts.context.set_setting(SETTING_LAST_SAVE_DIR, QFileInfo(path).absolutePath().toStdString());
    return _parts.session._write_project(path);
}

// ---- recent audio ----

void ProjectFlows::_open_recent_audio(const QString& path, QPointF scene_pos) {
    if (!_parts.session.keep_recent_audio(path)) return;
    _parts.nodes._on_file_dropped(path, scene_pos);
}

void ProjectFlows::_open_recent_audio_at_last_click(const QString& path) {
    _open_recent_audio(path, _parts.canvas.last_click_pos());
}

}  // namespace pellisar
