// Project files: New Project, Open Project (dialog, recent list, drop) and the rebuild of
// the canvas from a file, Save and Save As with the writer, the view state a project node
// takes when its audio has loaded, the stored paths resolved on this machine, and the
// recent lists.
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QUuid>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <stdexcept>
#include <string>
#include <utility>

#include "app/app_context.h"
#include "app_constants/canvas_constants.h"
#include "app_constants/identity_constants.h"
#include "app_constants/node_constants.h"
#include "app_constants/project_constants.h"
#include "app_constants/services_constants.h"
#include "app_constants/window_constants.h"
#include "canvas/wave_canvas.h"
#include "helpers_app/json_file.h"
#include "helpers_app/path_text.h"
#include "helpers_app/portable_paths.h"
#include "helpers_app/recent_list.h"
#include "helpers_app/save_file_dialog.h"
#include "helpers_app/text_file.h"
#include "main/pellisar_tool.h"
#include "nodes_ui/wave_node_item.h"
#include "version/app_version.h"

namespace pellisar {
namespace {

using Json = nlohmann::ordered_json;

// No stored window is made larger than the whole scene: its raster is sized from it.
constexpr double STORED_NODE_SIDE_MAX = 2.0 * CANVAS_CENTER;
constexpr double STORED_ZOOM_MAGNITUDE_MAX = 1000.0;  // far past the ladder; the canvas clamps
constexpr double STORED_FRAME_MAGNITUDE_MAX = 9.0e18;  // inside int64; the document clamps

// Sets the loading bracket for its lifetime and then puts back what was there, so
// brackets nest.
class LoadingBracket {
public:
    explicit LoadingBracket(bool& flag) : _flag(flag), _was(flag) { _flag = true; }
    ~LoadingBracket() { _flag = _was; }
    LoadingBracket(const LoadingBracket&) = delete;
    LoadingBracket& operator=(const LoadingBracket&) = delete;

private:
    bool& _flag;
    bool _was;
};

// Holds the file bar's refreshes for its lifetime.
class FileBarHold {
public:
    FileBarHold(std::function<void()> hold, std::function<void()> release) : _release(std::move(release)) { hold(); }
    ~FileBarHold() { _release(); }
    FileBarHold(const FileBarHold&) = delete;
    FileBarHold& operator=(const FileBarHold&) = delete;

private:
    std::function<void()> _release;
};

QString file_name_of(const QString& path) { return QFileInfo(path).fileName(); }

bool is_absent(const Json& object, const char* key) {
    const auto found = object.find(key);
    return found == object.end() || found->is_null();
}

double finite_number(const Json& value, const std::string& what) {
    if (!value.is_number()) throw std::runtime_error(what + " is not a number");
    const double number = value.get<double>();
    if (!std::isfinite(number)) throw std::runtime_error(what + " is not a finite number");
    return number;
}

// The two values under `key`, each read by `read`; absent when the key is missing or
// holds an empty list.
template <class T, class Read>
std::optional<std::pair<T, T>> stored_pair(const Json& object, const char* key, const char* kind, Read read) {
    if (is_absent(object, key)) return std::nullopt;
    const Json& value = object.at(key);
    if (value.is_array() && value.empty()) return std::nullopt;
    const std::string what = std::string("\"") + key + "\"";
    if (!value.is_array() || value.size() != 2) throw std::runtime_error(what + " is not a pair of " + kind);
    return std::make_pair(read(value.at(0), what), read(value.at(1), what));
}

std::optional<std::pair<double, double>> number_pair(const Json& object, const char* key) {
    return stored_pair<double>(object, key, "numbers", finite_number);
}

int64_t frame_of(const Json& value, const std::string& what) {
    if (value.is_number_unsigned()) {
        const uint64_t frame = value.get<uint64_t>();
        return frame > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())
                   ? std::numeric_limits<int64_t>::max()
                   : static_cast<int64_t>(frame);
    }
    if (value.is_number_integer()) return value.get<int64_t>();
    const double number = finite_number(value, what);
    return static_cast<int64_t>(std::clamp(number, -STORED_FRAME_MAGNITUDE_MAX, STORED_FRAME_MAGNITUDE_MAX));
}

std::optional<std::pair<int64_t, int64_t>> frame_pair(const Json& object, const char* key) {
    return stored_pair<int64_t>(object, key, "frames", frame_of);
}

// One node object of a project file, with what the rebuild itself needs read out.
struct StoredNode {
    Json object;
    QString path;  // the stored text
    QPointF pos{CANVAS_CENTER, CANVAS_CENTER};
    std::optional<QSizeF> size;
};

struct ProjectContent {
    std::vector<StoredNode> nodes;
    std::optional<double> zoom_level;
    std::optional<QPointF> center;
};

StoredNode read_node(const Json& node) {
    if (!node.is_object()) throw std::runtime_error("a node entry is not an object");
    StoredNode stored;
    stored.object = node;
    if (!is_absent(node, "path")) {
        const Json& path = node.at("path");
        if (!path.is_string()) throw std::runtime_error("\"path\" of a node is not a text");
        stored.path = QString::fromStdString(path.get<std::string>());
    }
    if (const auto pos = number_pair(node, "pos")) stored.pos = QPointF(pos->first, pos->second);
    if (const auto size = number_pair(node, "size")) {
        stored.size = QSizeF(std::clamp(size->first, NODE_MIN_W, STORED_NODE_SIDE_MAX),
                             std::clamp(size->second, NODE_MIN_H, STORED_NODE_SIDE_MAX));
    }
    return stored;
}

// Everything the rebuild reads, checked before anything open is closed: content that does
// not read leaves the editor as it was.
ProjectContent read_content(const Json& root) {
    ProjectContent content;
    if (!is_absent(root, "nodes")) {
        const Json& nodes = root.at("nodes");
        if (!nodes.is_array()) throw std::runtime_error("\"nodes\" is not a list");
        for (const Json& node : nodes) content.nodes.push_back(read_node(node));
    }
    if (!is_absent(root, "canvas")) {
        const Json& canvas = root.at("canvas");
        if (!canvas.is_object()) throw std::runtime_error("\"canvas\" is not an object");
        if (!is_absent(canvas, "zoom_level")) content.zoom_level = finite_number(canvas.at("zoom_level"), "\"zoom_level\"");
        if (const auto center = number_pair(canvas, "center")) content.center = QPointF(center->first, center->second);
    }
    return content;
}

bool is_project_object(const Json& root) {
    if (!root.is_object()) return false;
    const auto type = root.find("patch_type");
    return type != root.end() && type->is_string() && type->get<std::string>() == PROJECT_FILE_TYPE;
}

Json point_json(QPointF point) { return Json::array({point.x(), point.y()}); }

Json range_json(FrameRange range) { return Json::array({range.start, range.end}); }

}  // namespace

void PellisarTool::_hold_file_bar() { ++_file_bar_holds; }

void PellisarTool::_release_file_bar() {
    if (--_file_bar_holds > 0 || !_file_bar_stale) return;
    _file_bar_stale = false;
    _refresh_file_bar();
}

QString PellisarTool::_project_name() const {
    return _project_path ? QFileInfo(*_project_path).completeBaseName() : QString::fromUtf8(WINDOW_TITLE_UNTITLED);
}

QString PellisarTool::_projects_folder() const {
    try {
        return to_qstring(_context.user_dir(USER_DIR_PROJECTS));
    } catch (const std::exception&) {
        return to_qstring(_context.app_documents_dir);
    }
}

// ---- New and Open ----

void PellisarTool::_new_project() {
    if (_refuse_while_job_runs()) return;
    _confirm_unsaved_then([this] { _start_new_project(); }, {});
}

void PellisarTool::_start_new_project() {
    LoadingBracket bracket(_is_loading);
    {
        const FileBarHold hold([this] { _hold_file_bar(); }, [this] { _release_file_bar(); });
        _close_all_nodes();
        _canvas_geometry.clear();
    }
    if (_focus_mode) set_focus_mode(false);
    _project_path.reset();
    _is_dirty = false;
    _update_title();
    _context.log(std::string("New project."));
}

void PellisarTool::_open_project_dialog() {
    if (_refuse_while_job_runs()) return;
    QString start = QString::fromStdString(_context.get_setting("last_open_dir", "").get<std::string>());
    if (start.isEmpty()) start = _projects_folder();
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
    if (!QFileInfo(path).isFile()) {
        std::erase(_recent_projects, path.toStdString());
        _context.set_setting("recent_projects", Json(_recent_projects));
        _context.log(QStringLiteral("Removed missing recent project: ") + path, QString::fromLatin1(LOG_LEVEL_WARN));
        return;
    }
    _confirm_unsaved_then([this, path] { _open_project(path); }, {});
}

void PellisarTool::_open_project(const QString& path) {
    if (_refuse_while_job_runs()) return;
    _remember_open_dir(path);
    Json root;
    try {
        root = Json::parse(read_file_capped(to_fs_path(path), PROJECT_FILE_MAX_BYTES));
    } catch (const std::exception& exc) {
        _context.log(std::string("Project load failed: ") + exc.what(), LOG_LEVEL_ERROR);
        return;
    }
    if (!is_project_object(root)) {
        _context.log(QStringLiteral("Invalid project file: '%1'.").arg(file_name_of(path)),
                     QString::fromLatin1(LOG_LEVEL_WARN));
        return;
    }
    _rebuild_from_project(path, root);
}

void PellisarTool::_rebuild_from_project(const QString& path, const Json& root) {
    ProjectContent content;
    try {
        content = read_content(root);
    } catch (const std::exception& exc) {
        _context.log(std::string("Project load failed: ") + exc.what(), LOG_LEVEL_ERROR);
        return;
    }
    {
        LoadingBracket bracket(_is_loading);
        const FileBarHold hold([this] { _hold_file_bar(); }, [this] { _release_file_bar(); });
        try {
            _close_all_nodes();
            _canvas_geometry.clear();
            _project_path = QFileInfo(path).absoluteFilePath();
            for (const StoredNode& stored : content.nodes) {
                const QString file = _resolve_project_node_path(stored.path);
                if (file.isEmpty()) {
                    _context.log(QStringLiteral("Missing audio file for project node: ") + stored.path,
                                 QString::fromLatin1(LOG_LEVEL_WARN));
                    continue;
                }
                const int node_id = _spawn_node(file, stored.pos, true);
                if (stored.size) {
                    if (const auto snapshot = _canvas_geometry.find(node_id); snapshot != _canvas_geometry.end()) {
                        snapshot->second.width = stored.size->width();
                        snapshot->second.height = stored.size->height();
                    } else if (WaveNodeItem* item = _item_of(node_id)) {
                        item->set_size(stored.size->width(), stored.size->height());
                    }
                }
                _pending_restore[node_id] = stored.object;
            }
            if (content.zoom_level) {
                const double level =
                    std::clamp(*content.zoom_level, -STORED_ZOOM_MAGNITUDE_MAX, STORED_ZOOM_MAGNITUDE_MAX);
                _canvas->apply_zoom(static_cast<int>(level));
            }
            if (content.center) {
                _canvas->centerOn(*content.center);
                if (_focus_mode) _canvas_centre_to_restore = *content.center;
            }
            _add_to_recents(*_project_path);
            _is_dirty = false;
            _update_title();
            _context.log(QStringLiteral("Project loaded: ") + file_name_of(path));
        } catch (const std::exception& exc) {
            // What was spawned keeps loading, but this layout is neither the old project
            // nor the file that failed: a Save asks for a name instead of replacing either.
            _project_path.reset();
            _is_dirty = true;
            _update_title();
            _context.log(std::string("Project load failed: ") + exc.what(), LOG_LEVEL_ERROR);
        }
    }
    if (_focus_mode && _nodes.empty()) set_focus_mode(false);
}

QString PellisarTool::_resolve_project_node_path(const QString& stored) const {
    if (stored.isEmpty() || !_project_path) return {};
    const QString base = QFileInfo(*_project_path).absolutePath();
    const QString joined =
        QDir::cleanPath(QFileInfo(stored).isAbsolute() ? stored : QDir(base).absoluteFilePath(stored));
    if (QFileInfo(joined).isFile()) return joined;
    // The longest tail that names a file wins: it matches the most of the stored folders,
    // and no two tails are equally long.
    const std::string found = recover_portable_path(stored.toStdString(), base.toStdString());
    if (found.empty()) return {};
    const QString used = QString::fromStdString(found);
    _context.log(QStringLiteral("Project node %1: using %2, found under the project's folder.").arg(stored, used));
    return used;
}

void PellisarTool::_apply_node_restore(WaveDocument& doc, const Json& node, WaveNodeItem* item) {
    LoadingBracket bracket(_is_loading);
    try {
        if (!is_absent(node, "time_mode") && item) {
            const Json& mode = node.at("time_mode");
            if (!mode.is_string()) throw std::runtime_error("\"time_mode\" is not a text");
            item->set_time_mode(QString::fromStdString(mode.get<std::string>()));
            item->relayout();
        }
        if (const auto view = frame_pair(node, "view")) doc.set_view(view->first, view->second);
        if (const auto selection = frame_pair(node, "selection")) doc.set_selection(selection->first, selection->second);
        if (!is_absent(node, "cursor")) doc.set_cursor(frame_of(node.at("cursor"), "\"cursor\""));
    } catch (const std::exception& exc) {
        _context.log("Could not restore view state for " + doc.name() + ": " + exc.what(), LOG_LEVEL_WARN);
    }
}

// ---- Save and Save As ----

bool PellisarTool::_save_project() {
    if (_refuse_while_job_runs()) return false;
    std::vector<int> untitled;
    for (const NodeRecord* record : _nodes_in_open_order()) {
        if (record->doc && record->doc->is_untitled()) untitled.push_back(record->node_id);
    }
    for (int node_id : untitled) {
        if (!_nodes.count(node_id)) continue;  // gone while an earlier save ran
        if (!_save_node_as(node_id)) {
            _context.log(std::string("Project save cancelled: an untitled audio file was not saved."));
            return false;
        }
    }
    return _project_path ? _write_project(*_project_path) : _save_as_project();
}

bool PellisarTool::_save_as_project() {
    if (_refuse_while_job_runs()) return false;
    QString start;
    if (_project_path) {
        start = *_project_path;
    } else {
        start = QString::fromStdString(_context.get_setting("last_save_dir", "").get<std::string>());
        if (start.isEmpty()) start = _projects_folder();
    }
    const std::optional<QString> chosen = choose_save_path(window(), QStringLiteral("Save Project As"),
                                                          QString::fromUtf8(PROJECT_FILTER), start,
                                                          QString::fromLatin1(PROJECT_EXT));
    if (!chosen) return false;
    const QString path = *chosen;
    _context.set_setting("last_save_dir", QFileInfo(path).absolutePath().toStdString());
    return _write_project(path);
}

bool PellisarTool::_write_project(const QString& path) {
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
    _is_dirty = false;
    _update_title();
    _context.log(QStringLiteral("Project saved: ") + file_name_of(target));
    return true;
}

Json PellisarTool::_get_project_state() const {
    const QString base = _project_path ? QFileInfo(*_project_path).absolutePath() : QString();
    Json nodes = Json::array();
    for (const NodeRecord* record : _nodes_in_open_order()) {
        if (record->doc && record->doc->is_untitled()) {
            _context.log(record->doc->name() + ": untitled audio is not stored in the project — save it first.",
                         LOG_LEVEL_WARN);
            continue;
        }
        // A node still loading is stored only when it came from the project itself.
        if (!record->doc && !_pending_restore.count(record->node_id)) continue;
        nodes.push_back(_node_object(*record, base));
    }
    const QPointF center = _canvas->mapToScene(_canvas->viewport()->rect().center());
    Json canvas = Json::object();
    canvas["zoom_level"] = _canvas->zoom_level;
    canvas["center"] = point_json(center);
    Json state = Json::object();
    state["nodes"] = std::move(nodes);
    state["canvas"] = std::move(canvas);
    return state;
}

// A loaded node from its document and window; a project node still loading from its
// window and the view state it has yet to take.
Json PellisarTool::_node_object(const NodeRecord& record, const QString& base) const {
    const NodeGeometry geometry = _stored_geometry(record);
    const auto pending = _pending_restore.find(record.node_id);
    const Json* stored = pending == _pending_restore.end() ? nullptr : &pending->second;
    Json node = Json::object();
    if (record.doc) {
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
    for (const char* key : {"view", "selection", "cursor"}) {
        if (stored && stored->contains(key)) node[key] = stored->at(key);
    }
    node["time_mode"] = stored && stored->contains("time_mode") ? stored->at("time_mode")
                                                                 : Json(record.item->time_mode().toStdString());
    return node;
}

// In Focus mode a window shows the focus view's geometry; its place on the canvas is the
// snapshot the mode keeps.
NodeGeometry PellisarTool::_stored_geometry(const NodeRecord& record) const {
    if (_focus_mode) {
        if (const auto snapshot = _canvas_geometry.find(record.node_id); snapshot != _canvas_geometry.end()) {
            return snapshot->second;
        }
    }
    return NodeGeometry{record.item->pos(), record.item->width(), record.item->height()};
}

// ---- recent lists ----

void PellisarTool::_add_to_recents(const QString& path) {
    _recent_projects = add_recent(_recent_projects, path.toStdString());
    _context.set_setting("recent_projects", Json(_recent_projects));
}

void PellisarTool::_open_recent_audio(const QString& path, QPointF scene_pos) {
    if (!QFileInfo(path).isFile()) {
        std::erase(_recent_audio, path.toStdString());
        _context.set_setting("recent_audio", Json(_recent_audio));
        _context.log(QStringLiteral("Removed missing recent audio file: ") + path, QString::fromLatin1(LOG_LEVEL_WARN));
        return;
    }
    _on_file_dropped(path, scene_pos);
}

void PellisarTool::_open_recent_audio_at_last_click(const QString& path) {
    _open_recent_audio(path, _canvas->last_click_pos());
}

}  // namespace pellisar
