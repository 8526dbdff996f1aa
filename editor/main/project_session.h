#pragma once
// The project session: the current project file's path, the layout's dirty flag and the
// loading bracket that mutes it, the recent project and audio lists, and the stored view
// state of project nodes still loading (pending restore). It reads and writes the project
// file's content: `_read_project` checks a whole file (read_project_content) before
// anything open is touched, `_write_project` stores the open nodes and the canvas view
// through the atomic writer.
// ProjectFlows runs the flows around it (closing and spawning nodes, the dialogs).
//
// Signal: `title_changed` with the project's name and dirty flag whenever the window
// title should show them again.
// GUI thread only.

#include <QObject>
#include <QPointF>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "main/node_record.h"
#include "main/project_content.h"

namespace pellisar {

class AppContext;
class NodeRegistry;
class WaveCanvas;

class ProjectSession : public QObject {
    Q_OBJECT

public:
    // Where a node window stands on the canvas (Focus mode keeps a snapshot of it).
    using GeometryFn = std::function<NodeGeometry(const NodeRecord&)>;

    // Sets the loading bracket for its lifetime and then puts back what was there, so
    // brackets nest.
    class LoadingBracket {
    public:
        explicit LoadingBracket(ProjectSession& session) : _flag(session._is_loading), _was(_flag) { _flag = true; }
        ~LoadingBracket() { _flag = _was; }
        LoadingBracket(const LoadingBracket&) = delete;
        LoadingBracket& operator=(const LoadingBracket&) = delete;

    private:
        bool& _flag;
        bool _was;
    };

    // The recent lists are read from the settings here.
    ProjectSession(AppContext& context, const NodeRegistry& registry, const WaveCanvas& canvas,
                   GeometryFn stored_geometry, QObject* parent = nullptr);

    std::optional<QString> current_project_path() const { return _project_path; }
    bool layout_dirty() const { return _is_dirty; }
    bool is_loading() const { return _is_loading; }
    const std::vector<std::string>& recent_projects() const { return _recent_projects; }
    const std::vector<std::string>& recent_audio() const { return _recent_audio; }

    // The layout changed (muted inside a loading bracket).
    void _mark_dirty();
    void _update_title();
    // The current project (absent: untitled) and its dirty flag, the title shown again.
    void set_layout_state(std::optional<QString> path, bool dirty);
    QString _projects_folder() const;

    // last_open_dir = the folder of `path` (nothing for a bare file name).
    void _remember_open_dir(const QString& path);
    void _add_recent_audio(const QString& path);
    void _add_to_recents(const QString& path);
    // True when the recent entry is still a file; a file that is gone leaves its list
    // with a warning.
    bool keep_recent_project(const QString& path);
    bool keep_recent_audio(const QString& path);

    // The file at `path` read and checked whole; absent (the failure logged) when it does
    // not read, is not a project or holds content that does not read.
    std::optional<ProjectContent> _read_project(const QString& path) const;
    // The stored path of a project node resolved on this machine; empty when no file fits.
    QString _resolve_project_node_path(const QString& stored) const;

    bool has_pending_restore(int node_id) const { return _pending_restore.count(node_id) != 0; }
    void set_pending_restore(int node_id, nlohmann::ordered_json node) { _pending_restore[node_id] = std::move(node); }
    // The stored view state of the node, taken out; absent when it has none.
    std::optional<nlohmann::ordered_json> take_pending_restore(int node_id);
    // The user chose the time unit of a node still loading: its stored one is not put
    // back over that choice when the load ends, nor written for it meanwhile.
    void drop_pending_time_mode(int node_id);
    // The stored view state of a project node, applied once its document has loaded.
    void _apply_node_restore(WaveDocument& doc, const nlohmann::ordered_json& node, WaveNodeItem* item);

    // Writes the project to `path` (made current first); false, with the previous path
    // back, when it could not be written.
    bool _write_project(const QString& path);

    // Whether anything (a document or, with `include_project`, the layout) waits to be
    // saved, and the lines of the question asked before it is dropped.
    bool _anything_dirty(bool include_project) const;
    QStringList _unsaved_prompt_lines(bool include_project) const;

signals:
    void title_changed(const QString& project_name, bool dirty);

private:
    QString _project_name() const;  // the file's name without its extension, or "Untitled"
    // {"nodes": [...], "canvas": {...}} as the current project file stores them.
    nlohmann::ordered_json _get_project_state() const;
    nlohmann::ordered_json _node_object(const NodeRecord& record, const QString& base) const;

    AppContext& _context;
    const NodeRegistry& _registry;
    const WaveCanvas& _canvas;
    GeometryFn _stored_geometry;

    std::optional<QString> _project_path;
    bool _is_dirty = false;
    bool _is_loading = false;
    std::vector<std::string> _recent_projects;
    std::vector<std::string> _recent_audio;
    std::map<int, nlohmann::ordered_json> _pending_restore;
};

}  // namespace pellisar
