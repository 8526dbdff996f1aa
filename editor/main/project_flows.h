#pragma once
// The project flows: New Project, Open Project (the dialog, the recent list, a drop) with
// the rebuild of the canvas from a file a share per turn, Save and Save As of a project
// (untitled documents saved first), the recent audio entries, and the unsaved-changes
// question asked before New Project, Open Project, Close All and quitting drop what is
// open. The session reads and writes the file and keeps the layout's state; this closes
// and spawns the nodes around it, through the node flows.
// GUI thread only.

#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QString>

#include <functional>

#include "main/project_session.h"

class QWidget;

namespace pellisar {

class AppContext;
class AudioSaving;
class BusyGuard;
class FileBarSync;
class FocusMode;
class NodeFlows;
class NodeRegistry;
class OverlayPrompt;
class Transport;
class TurnPacer;
class WaveCanvas;
struct ViewHooks;

class ProjectFlows : public QObject {
    Q_OBJECT

public:
    using Callback = std::function<void()>;

    // What the flows work on, all owned by the editor and living as long as this.
    struct Parts {
        AppContext& context;
        QWidget& host;  // its window parents the dialogs and the question
        NodeRegistry& registry;
        ProjectSession& session;
        FocusMode& focus;
        Transport& transport;
        WaveCanvas& canvas;
        FileBarSync& file_bars;
        TurnPacer& node_work;
        const BusyGuard& busy;
        NodeFlows& nodes;
        AudioSaving& saving;
        const ViewHooks& hooks;
    };

    explicit ProjectFlows(Parts parts, QObject* parent = nullptr);

    void _new_project();
    void _open_project_dialog();
    // A recent project entry: a file that is gone leaves the list with a warning.
    void _open_recent_project(const QString& path);
    void _open_project(const QString& path);
    // A project file dropped on a view: opened once the question allows it.
    void _on_project_dropped(const QString& path);
    bool _save_project();
    bool _save_as_project();
    void _open_recent_audio(const QString& path, QPointF scene_pos);
    // A recent audio entry of the File menu: opened where the canvas was last clicked.
    void _open_recent_audio_at_last_click(const QString& path);
    // Whether anything (a document or the project layout) waits to be saved, and the
    // question asked before it is dropped. One question at a time: an earlier one still
    // open is called off first, as its Cancel would.
    void _confirm_unsaved_then(Callback on_ok, Callback on_cancel, bool include_project = true);
    // Brings the open unsaved-changes question forward (OverlayPrompt::bring_forward);
    // false when none is open.
    bool _bring_unsaved_question_forward();

private:
    void _start_new_project();
    // Closes every node, then makes the project's nodes over the next turns (a share per
    // turn, behind the windows still waiting) and ends with its canvas view, the recent
    // entry, the clean state and "Project loaded".
    void _rebuild_from_project(const QString& path, const ProjectContent& content);
    struct ProjectRebuild;
    // One step of a rebuild inside the loading bracket; a step that raises ends the
    // rebuild with "Project load failed" and the rest do nothing.
    void _run_rebuild_step(ProjectRebuild& rebuild, const std::function<void()>& step);
    void _spawn_project_node(const StoredNode& stored);
    QPointF _stored_place(const StoredNode& stored);
    void _finish_project_rebuild(ProjectRebuild& rebuild);
    void _make_waiting_windows();
    void _call_off_open_question();

    Parts _parts;
    QPointer<OverlayPrompt> _question;  // the unsaved-changes question, while it is open
    Callback _question_cancel;           // and what its Cancel calls
};

}  // namespace pellisar
