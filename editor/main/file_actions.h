#pragma once
// The File actions: the table the main menu's File entries run through, the New Audio
// File card, Save All and the Save key. Each action hands over to the flow that owns it
// (the node, project and saving flows, the Export Regions command); this holds no state.
// GUI thread only.

#include <QObject>
#include <QPointF>
#include <QString>

namespace pellisar {

class AppContext;
class AudioSaving;
class BusyGuard;
class CommandHost;
class FocusMode;
class NodeFlows;
class NodeRegistry;
class ProjectFlows;
class ProjectSession;
class WaveCanvas;

class FileActions : public QObject {
    Q_OBJECT

public:
    // What the actions reach, all owned by the editor and living as long as this.
    struct Parts {
        AppContext& context;
        NodeRegistry& registry;
        ProjectSession& session;
        FocusMode& focus;
        WaveCanvas& canvas;
        const BusyGuard& busy;
        CommandHost& commands;
        NodeFlows& nodes;
        ProjectFlows& projects;
        AudioSaving& saving;
    };

    explicit FileActions(Parts parts, QObject* parent = nullptr);

    // One File menu entry by its action key; an unknown key is logged and does nothing.
    void _on_file_action(const QString& action, const QString& payload);
    // The New Audio File card: no document, an empty scope line; Create makes the node.
    void _new_audio_dialog(QPointF scene_pos);
    // Every unsaved document, then the project when its layout changed or it has a file.
    bool _save_all();
    // The selected nodes, else the active node, else the project.
    void _save_shortcut();

private:
    Parts _parts;
};

}  // namespace pellisar
