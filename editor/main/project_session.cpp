// Project files and the session around them: the file read (its content checked by
// project_content.h) and its failures logged, the stored paths resolved on this machine,
// the view state a project node takes when its audio has loaded, the writer, the recent
// lists and the unsaved-changes lines.
#include "main/project_session.h"

#include <QDir>
#include <QFileInfo>
#include <QUuid>

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>

#include "app/app_context.h"
#include "app_constants/identity_constants.h"
#include "app_constants/services_constants.h"
#include "app_constants/window_constants.h"
#include "canvas/wave_canvas.h"
#include "common/printable_name.h"
#include "helpers_app/json_file.h"
#include "helpers_app/path_text.h"
#include "helpers_app/portable_paths.h"
#include "helpers_app/recent_list.h"
#include "main/node_registry.h"
#include "main/project_constants.h"
#include "nodes_ui/wave_node_item.h"
#include "settings/settings_keys.h"
#include "version/app_version.h"

namespace pellisar {
namespace {

using Json = nlohmann::ordered_json;

// A setting of another kind than a list gives an empty list, and an entry that is not text is left
// out: ["a", 3, "b"] reads as a, b. The constructor can therefore fill both recent lists from a
// settings file edited by hand without a type error.
std::vector<std::string> string_list_setting(const AppContext& context, const char* key) {
    std::vector<std::string> out;
    const Json stored = context.get_setting(key, Json::array());
    if (!stored.is_array()) return out;
    for (const Json& item : stored) {
        if (item.is_string()) out.push_back(item.get<std::string>());
    }
    return out;
}

// Written as [x, y] in scene units, for a node's "pos" and the canvas "center".
Json point_json(QPointF point) { return Json::array({point.x(), point.y()}); }

// Two frames, start first: the form stored_frame_pair reads back for "view" and "selection".
Json range_json(FrameRange range) { return Json::array({range.start, range.end}); }

}  // namespace

ProjectSession::ProjectSession(AppContext& context, const NodeRegistry& registry, const WaveCanvas& canvas,
                               GeometryFn stored_geometry, QObject* parent)
    : QObject(parent),
      _context(context),
      _registry(registry),
      _canvas(canvas),
      _stored_geometry(std::move(stored_geometry)),
      _recent_projects(string_list_setting(context, SETTING_RECENT_PROJECTS)),
      _recent_audio(string_list_setting(context, SETTING_RECENT_AUDIO)) {
    // Without this a node closed before its audio loads would leave its stored object in the map
    // under an id that no longer has a window.
    connect(&registry, &NodeRegistry::removed, this, [this](int node_id) { _pending_restore.erase(node_id); });
}

// ---- the project and its layout mark ----

void ProjectSession::_mark_dirty() {
    // Spawning, sizing and restoring nodes during a load would otherwise count as changes by the
    // user.
    if (_is_loading) return;
    // The title is announced on the step from clean to changed, so a long drag that marks the
    // layout again and again sends one signal.
    if (!_is_dirty) {
        _is_dirty = true;
        _update_title();
    }
}

void ProjectSession::_update_title() { emit title_changed(_project_name(), _is_dirty); }

// Sets path and mark together, then announces both at once. It does not look at _is_loading,
// unlike _mark_dirty: the rebuild steps call it from inside their loading bracket.
void ProjectSession::set_layout_state(std::optional<QString> path, bool dirty) {
    _project_path = std::move(path);
    _is_dirty = dirty;
    _update_title();
}

// ---- reading ----

std::optional<ProjectContent> ProjectSession::_read_project(const QString& path) const {
    Json root;
    try {
        root = read_json_file(to_fs_path(path), PROJECT_FILE_MAX_BYTES);
    } catch (const JsonReadError& exc) {
        // Failures other than text that does not parse carry a message worth showing as it is;
        // not_json falls through to the plainer line below.
        if (exc.kind() != JsonReadError::Kind::not_json) {
            _context.log(std::string("Project load failed: ") + exc.what(), LOG_LEVEL_ERROR);
            return std::nullopt;
        }
        // A WAV or any other file picked by mistake: where its first byte stands tells
        // the user nothing.
        _context.log(QStringLiteral("Project load failed: '%1' is not a project file.").arg(file_name_text(path)),
                     QString::fromLatin1(LOG_LEVEL_ERROR));
        return std::nullopt;
    } catch (const std::exception& exc) {
        _context.log(std::string("Project load failed: ") + exc.what(), LOG_LEVEL_ERROR);
        return std::nullopt;
    }
    // JSON that parses but is no project is turned away here, before its keys are read as project
    // content.
    if (!is_project_object(root)) {
        _context.log(QStringLiteral("Invalid project file: '%1'.").arg(file_name_text(path)),
                     QString::fromLatin1(LOG_LEVEL_WARN));
        return std::nullopt;
    }
    try {
        // A bad node object does not raise, it ends up in `skipped`; a raise here means "nodes" or
        // "canvas" itself is wrong. The caller closes the open nodes only once it has content, so
        // a failed read leaves the current project as it was.
        return read_project_content(root);
    } catch (const std::exception& exc) {
        _context.log(std::string("Project load failed: ") + exc.what(), LOG_LEVEL_ERROR);
        return std::nullopt;
    }
}

// Hands the stored object over once: it leaves the map, and a second call for the same node gives
// nothing. Between the spawn and this call the map holds the sole copy that a save can write for
// the node.
std::optional<Json> ProjectSession::take_pending_restore(int node_id) {
    const auto found = _pending_restore.find(node_id);
    if (found == _pending_restore.end()) return std::nullopt;
    // Moved out before the erase, which destroys the entry that `found` points to.
    Json stored = std::move(found->second);
    _pending_restore.erase(found);
    return stored;
}

// Takes "time_mode" out of what waits for the audio, so the later restore leaves the window's own
// mode alone and a save made meanwhile writes that mode. The object check matters because erasing
// by key raises on other JSON kinds.
void ProjectSession::drop_pending_time_mode(int node_id) {
    const auto found = _pending_restore.find(node_id);
    if (found != _pending_restore.end() && found->second.is_object()) found->second.erase("time_mode");
}

QString ProjectSession::_project_name() const {
    // Only the last suffix is cut: "mix.v2.ext" is shown as "mix.v2".
    return _project_path ? QFileInfo(*_project_path).completeBaseName() : QString::fromUtf8(WINDOW_TITLE_UNTITLED);
}

QString ProjectSession::_projects_folder() const {
    try {
        return to_qstring(_context.user_dir(USER_DIR_PROJECTS));
    } catch (const std::exception&) {
        return to_qstring(_context.app_documents_dir);
    }
}

// Tries the stored place first, then a search from the project's folder; empty means no file was
// found, and the caller logs that and makes no window. Needs _project_path to be the project being
// opened, which the first rebuild step sets before nodes are spawned.
QString ProjectSession::_resolve_project_node_path(const QString& stored) const {
    if (stored.isEmpty() || !_project_path) return {};
    // Missing as it stands: no tail of such a text is the file the project was saved with.
    if (!could_name_a_file(stored.toStdString())) return {};
    const QString base = QFileInfo(*_project_path).absolutePath();
    // With the project in /music/set, a stored "../takes/b.wav" becomes /music/takes/b.wav; an
    // absolute path is only tidied.
    const QString joined =
        QDir::cleanPath(QFileInfo(stored).isAbsolute() ? stored : QDir(base).absoluteFilePath(stored));
    if (QFileInfo(joined).isFile()) return joined;
    // The longest tail that names a file wins: it matches the most of the stored folders,
    // and no two tails are equally long.
    const std::string found = recover_portable_path(stored.toStdString(), base.toStdString());
    if (found.empty()) return {};
    const QString used = QString::fromStdString(found);
    _context.log(QStringLiteral("Project node %1: using %2, found under the project's folder.")
                     .arg(shown_stored_path(stored), printable_text(used)));
    return used;
}

// Applies time mode, view, selection and cursor in that order and stops at the first value that
// does not read. What was applied before stays: a bad "selection" leaves the view restored and the
// cursor untouched. The bracket keeps these changes from marking the layout as changed.
void ProjectSession::_apply_node_restore(WaveDocument& doc, const Json& node, WaveNodeItem* item) {
    LoadingBracket bracket(*this);
    try {
        // Without a window item the mode is neither applied nor checked, and the frames below are
        // still restored.
        if (!stored_value_absent(node, "time_mode") && item) {
            const Json& mode = node.at("time_mode");
            if (!mode.is_string()) throw std::runtime_error("\"time_mode\" is not a text");
            item->set_time_mode(QString::fromStdString(mode.get<std::string>()));
            item->relayout();
        }
        if (const auto view = stored_frame_pair(node, "view")) doc.set_view(view->first, view->second);
        if (const auto selection = stored_frame_pair(node, "selection")) doc.set_selection(selection->first, selection->second);
        if (!stored_value_absent(node, "cursor")) doc.set_cursor(stored_frame(node.at("cursor"), "\"cursor\""));
    } catch (const std::exception& exc) {
        _context.log("Could not restore view state for " + escaped_controls(doc.name()) + ": " + exc.what(), LOG_LEVEL_WARN);
    }
}

// The new path becomes current before the file is built, because the project name and the node
// paths are both worked out from _project_path. A failure puts the old path back and leaves the
// changed mark alone, so the user can save again.
bool ProjectSession::_write_project(const QString& path) {
    const std::optional<QString> previous = _project_path;
    const QString target = QFileInfo(path).absoluteFilePath();
    // Relative audio paths are computed against the new location.
    _project_path = target;
    try {
        Json root = Json::object();
        root["app_version"] = get_app_version();
        root["patch_type"] = PROJECT_FILE_TYPE;
        root["project_name"] = _project_name().toStdString();
        Json state = _get_project_state();
        root["nodes"] = std::move(state["nodes"]);
        root["canvas"] = std::move(state["canvas"]);
        atomic_json_dump(to_fs_path(target), root);
    } catch (const std::exception& exc) {
        _project_path = previous;
        _context.log(std::string("Project save failed: ") + exc.what(), LOG_LEVEL_ERROR);
        return false;
    }
    _add_to_recents(target);
    // Cleared only after the write went through; a raise above never gets here.
    _is_dirty = false;
    _update_title();
    _context.log(QStringLiteral("Project saved: ") + file_name_text(target));
    return true;
}

Json ProjectSession::_get_project_state() const {
    const QString base = _project_path ? QFileInfo(*_project_path).absolutePath() : QString();
    Json nodes = Json::array();
    for (const NodeRecord* record : _registry._nodes_in_open_order()) {
        if (record->doc && record->doc->is_untitled()) {
            // _save_project has untitled documents saved first, but _save_as_project called by
            // itself does not, so they can still turn up here.
            _context.log(escaped_controls(record->doc->name()) + ": untitled audio is not stored in the project — save it first.",
                         LOG_LEVEL_WARN);
            continue;
        }
        // A node still loading is stored only when it came from the project itself.
        if (!record->doc && !_pending_restore.count(record->node_id)) continue;
        nodes.push_back(_node_object(*record, base));
    }
    // The middle of the visible area in scene coordinates, the point the rebuild hands to
    // centerOn; scroll bar values would depend on the window's size.
    const QPointF center = _canvas.mapToScene(_canvas.viewport()->rect().center());
    Json canvas = Json::object();
    canvas["zoom_level"] = _canvas.zoom_level;
    canvas["center"] = point_json(center);
    Json state = Json::object();
    state["nodes"] = std::move(nodes);
    state["canvas"] = std::move(canvas);
    return state;
}

// A loaded node from its document and window; a project node still loading from its
// window and the view state it has yet to take.
Json ProjectSession::_node_object(const NodeRecord& record, const QString& base) const {
    const NodeGeometry geometry = _stored_geometry(record);
    const auto pending = _pending_restore.find(record.node_id);
    // Points into the map, which nothing changes while this node is written; null when no stored
    // state waits.
    const Json* stored = pending == _pending_restore.end() ? nullptr : &pending->second;
    Json node = Json::object();
    if (record.doc) {
        // The uid comes from the document, else from the stored object, so saving during a load
        // keeps a node's identity. Only a node with neither gets a new one.
        node["uid"] = record.doc->uid();
    } else if (stored && stored->contains("uid") && stored->at("uid").is_string()) {
        node["uid"] = stored->at("uid");
    } else {
        node["uid"] = QUuid::createUuid().toString(QUuid::Id128).toStdString();
    }
    const QString path = record.doc && record.doc->path() ? to_qstring(*record.doc->path()) : record.path;
    node["path"] = relativize_path(path.toStdString(), base.toStdString());
    node["pos"] = point_json(geometry.pos);
    node["size"] = Json::array({geometry.width, geometry.height});
    if (record.doc) {
        node["view"] = range_json(record.doc->view());
        node["selection"] = range_json(record.doc->selection());
        node["cursor"] = record.doc->cursor();
        node["time_mode"] = record.item->time_mode().toStdString();
        return node;
    }
    // Copied as stored, without reading them; a missing key stays missing and counts as absent at
    // the next load.
    for (const char* key : {"view", "selection", "cursor"}) {
        if (stored && stored->contains(key)) node[key] = stored->at(key);
    }
    // Unlike the frames, this key is written even when the stored object lacks it, with the mode
    // the window has now, as after drop_pending_time_mode.
    node["time_mode"] = stored && stored->contains("time_mode") ? stored->at("time_mode")
                                                                 : Json(record.item->time_mode().toStdString());
    return node;
}

void ProjectSession::_add_to_recents(const QString& path) {
    _recent_projects = add_recent(_recent_projects, path.toStdString());
    _context.set_setting(SETTING_RECENT_PROJECTS, Json(_recent_projects));
}

// ---- recent lists and folders ----

void ProjectSession::_remember_open_dir(const QString& path) {
    const QString folder = QFileInfo(path).path();
    // A bare file name such as "a.ext" has the folder ".", which would mean another place once the
    // working directory differs.
    if (!folder.isEmpty() && folder != QLatin1String(".")) _context.set_setting(SETTING_LAST_OPEN_DIR, folder.toStdString());
}

void ProjectSession::_add_recent_audio(const QString& path) {
    _recent_audio = add_recent(_recent_audio, path.toStdString());
    _context.set_setting(SETTING_RECENT_AUDIO, Json(_recent_audio));
}

// False tells the caller to stop: the entry is gone from the list and the settings, and the
// unsaved-changes question is not asked for a file that cannot be opened.
bool ProjectSession::keep_recent_project(const QString& path) {
    if (QFileInfo(path).isFile()) return true;
    std::erase(_recent_projects, path.toStdString());
    _context.set_setting(SETTING_RECENT_PROJECTS, Json(_recent_projects));
    _context.log(QStringLiteral("Removed missing recent project: ") + printable_text(path),
                 QString::fromLatin1(LOG_LEVEL_WARN));
    return false;
}

bool ProjectSession::keep_recent_audio(const QString& path) {
    if (QFileInfo(path).isFile()) return true;
    std::erase(_recent_audio, path.toStdString());
    _context.set_setting(SETTING_RECENT_AUDIO, Json(_recent_audio));
    _context.log(QStringLiteral("Removed missing recent audio file: ") + printable_text(path),
                 QString::fromLatin1(LOG_LEVEL_WARN));
    return false;
}

// ---- the unsaved-changes lines ----

bool ProjectSession::_anything_dirty(bool include_project) const {
    return (include_project && _is_dirty) || !_registry._unsaved_documents().empty();
}

// Uses the same two tests as _anything_dirty, so there is at least one line whenever that returns
// true with the same argument. The prompt's height counts on it, adding room for the lines beyond
// the first.
QStringList ProjectSession::_unsaved_prompt_lines(bool include_project) const {
    QStringList lines;
    if (include_project && _is_dirty) lines << QStringLiteral("Project \"%1\" (layout)").arg(_project_name());
    for (const NodeRecord* record : _registry._unsaved_documents()) {
        QString line = QString::fromStdString(record->doc->name());
        if (record->doc->is_untitled()) line += QStringLiteral(" — not yet saved to disk");
        lines << line;
    }
    return lines;
}

}  // namespace pellisar
